#pragma once
#include <cstdint>

#include "cart/cart.h"

// Typed views of one save-state chunk. Each throws std::runtime_error with
// the state reader's wording when the chunk's byte count does not fit the
// type, so a damaged state stops loading instead of reading past the chunk.
bool chunkbool(const tchunk& chunk);
uint8_t chunkbyte(const tchunk& chunk);
int32_t chunkint(const tchunk& chunk);
// Copies exactly `size` bytes into dest.
void chunkblock(const tchunk& chunk, void* dest, int32_t size);

// Little-endian 32-bit fields inside a chunk's bytes.
void put32(uint8_t* p, int32_t value);
int32_t get32(const uint8_t* p);
