/*
 * Stands in for the C runtime in the test programs: it supplies the memory functions and operators
 * the compiler may call, and builds output, checks, heap, arguments and file reading directly on
 * Win32 calls. Control enters at start, which calls run_program and ends the process from its
 * result. Failed checks meet in one counter that check raises and failures reports, while all text
 * reaches the console through the sized write. Blocks handed out come from the process heap
 * through allocate and go back through release.
 */
#include "tests/msvc/freestanding.h"

#include "tests/msvc/win32.h"

// What the compiler expects of the runtime that is not there: the memory functions it may call for copies
// and zeroing, the floating-point marker, the slot of a pure virtual function and the operator a virtual
// destructor names.
extern "C" {
int _fltused = 0;

void* memset(void* target, int value, size_t size) {
  // The volatile target keeps the compiler from recognising the loop as a memset and replacing it
  // with a call to this very function.
  auto* p = static_cast<volatile unsigned char*>(target);
  for (size_t i = 0; i < size; ++i) p[i] = static_cast<unsigned char>(value);
  return target;
}

void* memcpy(void* target, const void* source, size_t size) {
  auto* t = static_cast<volatile unsigned char*>(target);
  const auto* s = static_cast<const unsigned char*>(source);
  for (size_t i = 0; i < size; ++i) t[i] = s[i];
  return target;
}

void* memmove(void* target, const void* source, size_t size) {
  auto* t = static_cast<volatile unsigned char*>(target);
  const auto* s = static_cast<const unsigned char*>(source);
  // With overlapping ranges the copy must not overwrite source bytes it has yet to read: a target
  // one byte above the source is filled from the last byte down, a lower target from the first
  // byte up.
  if (t < s) {
    for (size_t i = 0; i < size; ++i) t[i] = s[i];
  } else {
    for (size_t i = size; i > 0; --i) t[i - 1] = s[i - 1];
  }
  return target;
}

int memcmp(const void* a, const void* b, size_t size) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < size; ++i)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

int _purecall() {
  bare::write("FAILED: a pure virtual function was called\n");
  ExitProcess(120);
}

void start() {
  const int failed = run_program();
  if (failed) {
    bare::write_number(failed);
    bare::write(" check(s) failed\n");
  }
  // The exit code is only 0 or 1; the number itself appears in the printed line. ExitProcess is
  // needed because start has no caller in a runtime to return to.
  ExitProcess(failed == 0 ? 0u : 1u);
}
}

void operator delete(void* block) noexcept {
  bare::release(block);
}

void operator delete(void* block, size_t) noexcept {
  bare::release(block);
}

namespace bare {

namespace {
int failed_checks = 0;
}

void write(const char* text, size_t size) {
  std::uint32_t written = 0;
  WriteFile(GetStdHandle(win_std_output), text, static_cast<std::uint32_t>(size), &written, nullptr);
}

void write(const char* text) {
  write(text ? text : "(null)", text ? text_length(text) : 6);
}

void write_number(std::int64_t value) {
  char digits[24];
  int n = 0;
  const bool negative = value < 0;
  // Negating in unsigned arithmetic also covers the lowest 64-bit value, whose magnitude has no
  // signed counterpart.
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    // Digits come out lowest first, so -120 is stored as 0, 2, 1, - and reversed below; do-while
    // makes zero print as one digit.
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (negative) digits[n++] = '-';
  char out[24];
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  write(out, static_cast<size_t>(n));
}

void write_hex(std::uint64_t value) {
  // Exactly 18 characters with no terminating zero, hence the write with an explicit size.
  char out[18] = {'0', 'x'};
  for (int i = 0; i < 16; ++i) out[2 + i] = "0123456789abcdef"[(value >> (60 - 4 * i)) & 15];
  write(out, sizeof out);
}

size_t text_length(const char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

bool same_text(const char* a, const char* b) {
  // Two null texts are equal; a null and an empty text are not.
  if (!a || !b) return a == b;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

bool same_bytes(const void* a, const void* b, size_t size) {
  return memcmp(a, b, size) == 0;
}

bool check(bool ok, const char* what) {
  if (!ok) {
    ++failed_checks;
    write("FAILED: ");
    write(what);
    write("\n");
  }
  return ok;
}

bool check_equal(std::int64_t seen, std::int64_t expected, const char* what) {
  if (seen == expected) return true;
  // Counts the failure and prints its heading once; the lines below only add the values.
  check(false, what);
  write("  seen ");
  write_number(seen);
  write(" (");
  write_hex(static_cast<std::uint64_t>(seen));
  write("), expected ");
  write_number(expected);
  write("\n");
  return false;
}

bool check_text(const char* seen, const char* expected, const char* what) {
  if (same_text(seen, expected)) return true;
  check(false, what);
  write("  seen \"");
  write(seen);
  write("\", expected \"");
  write(expected);
  write("\"\n");
  return false;
}

int failures() {
  return failed_checks;
}

void* allocate(size_t size) {
  // A request for zero bytes still asks for one, so an empty file read by read_file gets a
  // non-null block and differs from one that could not be read.
  return HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
}

void release(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

namespace {

// The command line split into arguments once: quoted runs keep their blanks.
struct arguments {
  wchar_t* text = nullptr;
  const wchar_t* items[16] = {};
  int count = 0;
};

arguments split_command_line() {
  arguments a;
  const wchar_t* line = GetCommandLineW();
  size_t size = 0;
  while (line[size]) ++size;
  // One buffer holds every argument: each terminator takes the place of the blank that ended the
  // argument, or the one extra element at the end of the line.
  a.text = static_cast<wchar_t*>(allocate((size + 1) * sizeof(wchar_t)));
  size_t out = 0;
  bool first = true;
  for (size_t i = 0; i < size;) {
    while (i < size && (line[i] == L' ' || line[i] == L'\t')) ++i;
    if (i == size) break;
    wchar_t* item = a.text + out;
    bool quoted = false;
    while (i < size && (quoted || (line[i] != L' ' && line[i] != L'\t'))) {
      if (line[i] == L'"')
        quoted = !quoted;
      else
        a.text[out++] = line[i];
      ++i;
    }
    a.text[out++] = 0;
    // The program's name is parsed like the rest but not stored, so for host dump "a b" item 0 is
    // dump and item 1 is a b. Arguments beyond the sixteenth are dropped.
    if (first)
      first = false;
    else if (a.count < 16)
      a.items[a.count++] = item;
  }
  return a;
}

arguments& command_line() {
  // Starts as a constant null, so no constructor has to run; the block stays allocated, which
  // keeps the returned argument pointers valid until the process ends.
  static arguments* split = nullptr;
  if (!split) {
    split = static_cast<arguments*>(allocate(sizeof(arguments)));
    *split = split_command_line();
  }
  return *split;
}

}  // namespace

int argument_count() {
  return command_line().count;
}

const wchar_t* argument(int index) {
  return index >= 0 && index < argument_count() ? command_line().items[index] : L"";
}

file_bytes read_file(const wchar_t* path) {
  file_bytes bytes;
  win_handle file = CreateFileW(path, win_generic_read, win_share_read, nullptr, win_open_existing, 0, nullptr);
  if (file == win_invalid_handle) return bytes;
  std::int64_t size = 0;
  if (GetFileSizeEx(file, &size) && size >= 0 && size < (1 << 30)) {
    bytes.data = static_cast<std::uint8_t*>(allocate(static_cast<size_t>(size)));
    std::uint32_t read = 0;
    // A short read counts as a failure, so the caller gets either the whole file or null data with
    // size 0.
    if (ReadFile(file, bytes.data, static_cast<std::uint32_t>(size), &read, nullptr) && read == size) {
      bytes.size = read;
    } else {
      release(bytes.data);
      bytes.data = nullptr;
    }
  }
  CloseHandle(file);
  return bytes;
}

char* utf8_of(const wchar_t* text) {
  // Length -1 makes the count include the terminating zero; a result of 0 means failure and leaves
  // an empty text.
  const int size = WideCharToMultiByte(win_code_page_utf8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  char* out = static_cast<char*>(allocate(static_cast<size_t>(size > 0 ? size : 1)));
  out[0] = 0;
  if (size > 0) WideCharToMultiByte(win_code_page_utf8, 0, text, -1, out, size, nullptr, nullptr);
  return out;
}

}  // namespace bare
