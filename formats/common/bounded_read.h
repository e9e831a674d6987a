#pragma once
// Bounds a count read from a file by the bytes that are left, before anything is sized by it.
#include <cstdint>

#include "qzsdk/stream_interface.h"

// The bytes between the current position and the end of the stream; never negative.
std::int64_t bytes_left(qzsdk::stream_interface* stream);

// True when count >= 0 and count records of at least smallest_record_size bytes each can still be read.
// A size below 1 counts as 1, so that no count ever outgrows the data. Never overflows.
bool count_fits(qzsdk::stream_interface* stream, std::int64_t count, std::int64_t smallest_record_size);
