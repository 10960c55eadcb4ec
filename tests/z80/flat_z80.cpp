#include "flat_z80.h"

namespace kivrel {
template class Z80<test::FlatBus>;
} // namespace kivrel
