// SPDX-License-Identifier: GPL-3.0-or-later
// Kivrel's own system ROM: written from scratch in Z80 assembly (rom/ at
// the top of the source tree), assembled at build time and embedded here.
// It sets the machine up, shows a start screen, boots Kivrel boot disks and
// offers a machine monitor; it cannot run software written for the
// machine's original ROM.
#pragma once

#include <cstdint>
#include <span>

namespace kivrel {

// The 16384 bytes of the built-in ROM image.
std::span<const std::uint8_t> builtinSystemRom();

} // namespace kivrel
