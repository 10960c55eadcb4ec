// SPDX-License-Identifier: GPL-3.0-or-later
#include "flat_z80.h"

namespace kivrel {
// Explicit instantiations behind the header's extern declarations, one per model.
template class Z80<test::FlatBus<Z80Model::Default>, Z80Model::Default>;
template class Z80<test::FlatBus<Z80Model::Exact>, Z80Model::Exact>;
} // namespace kivrel
