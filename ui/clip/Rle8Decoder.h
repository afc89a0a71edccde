// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>
#include <span>
#include <vector>

// Decodes one BI_RLE8 bitmap onto a buffer of width * height palette indices, top row first (the
// data itself runs bottom-up). Pixels that the data skips keep their value, so a delta frame is
// drawn over the frame before it. Runs past the end of a row or rows past the top of the bitmap
// are clipped; nothing is ever written outside the buffer.
//
// Returns false when the data ends inside a command (an absolute run or a delta without its
// bytes). Data that ends between commands, without the end-of-bitmap escape, is accepted.
bool DecodeRle8(std::span<const std::uint8_t> data, int width, int height,
                std::vector<std::uint8_t>& pixels);
