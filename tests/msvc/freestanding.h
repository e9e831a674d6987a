#pragma once
// What a program without a C runtime needs: output to the console, checks that count their failures, texts,
// the heap, the command line's arguments and files read whole. The programs start at their own entry point
// (run_program below), so no static constructor runs: every global here is constant-initialised.
#include <stddef.h>

#include <cstdint>

// The memory functions, defined here since there is no C runtime.
extern "C" {
void* memset(void* target, int value, size_t size);
void* memcpy(void* target, const void* source, size_t size);
int memcmp(const void* a, const void* b, size_t size);
}

namespace bare {

void write(const char* text);
void write(const char* text, size_t size);
void write_number(std::int64_t value);
void write_hex(std::uint64_t value);

size_t text_length(const char* text);
bool same_text(const char* a, const char* b);
bool same_bytes(const void* a, const void* b, size_t size);

// Each check prints the failure with what was seen, and counts it; the program's exit code is the count.
bool check(bool ok, const char* what);
bool check_equal(std::int64_t seen, std::int64_t expected, const char* what);
bool check_text(const char* seen, const char* expected, const char* what);
int failures();

void* allocate(size_t size);
void release(void* block);

// The arguments after the program's name, as the system gives them (UTF-16), quotes taken off.
int argument_count();
const wchar_t* argument(int index);

// A file's bytes, read whole into the heap; null when it cannot be read.
struct file_bytes {
  std::uint8_t* data = nullptr;
  size_t size = 0;
};
file_bytes read_file(const wchar_t* path);

// A UTF-16 text as UTF-8, in the heap.
char* utf8_of(const wchar_t* text);

}  // namespace bare

// Each program defines it: its result is the process's exit code (0: every check passed).
int run_program();
