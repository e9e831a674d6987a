/*
 * Declares by hand the kernel32 functions and constants for output, files, heap, modules, text
 * conversion and raising exceptions. C linkage, dllimport and __stdcall must match the system's
 * exports, or linking or the calls themselves fail.
 */
#pragma once
// The few system calls these programs make, declared as the system's kernel32.dll exports them. No C
// runtime and no system headers: everything else comes from the SDK headers and the shim folder.
#include <cstdint>

extern "C" {
using win_handle = void*;
// Takes one of the negative standard-handle numbers as unsigned, such as win_std_output below.
__declspec(dllimport) win_handle __stdcall GetStdHandle(std::uint32_t which);
__declspec(dllimport) int __stdcall WriteFile(win_handle file, const void* data, std::uint32_t size,
                                              std::uint32_t* written, void* overlapped);
__declspec(dllimport) int __stdcall ReadFile(win_handle file, void* data, std::uint32_t size, std::uint32_t* read,
                                             void* overlapped);
__declspec(dllimport) win_handle
    __stdcall CreateFileW(const wchar_t* path, std::uint32_t access, std::uint32_t share, void* security,
                          std::uint32_t disposition, std::uint32_t flags, win_handle tmpl);
__declspec(dllimport) int __stdcall GetFileSizeEx(win_handle file, std::int64_t* size);
__declspec(dllimport) int __stdcall CloseHandle(win_handle object);
[[noreturn]] __declspec(dllimport) void __stdcall ExitProcess(std::uint32_t code);
__declspec(dllimport) const wchar_t* __stdcall GetCommandLineW();
__declspec(dllimport) void* __stdcall LoadLibraryW(const wchar_t* path);
// The name is narrow text, although the module path is wide. Null means there is no such export.
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) win_handle __stdcall GetProcessHeap();
// The 64-bit size matches the system's declaration in 64-bit programs only.
__declspec(dllimport) void* __stdcall HeapAlloc(win_handle heap, std::uint32_t flags, std::uint64_t size);
__declspec(dllimport) int __stdcall HeapFree(win_handle heap, std::uint32_t flags, void* block);
// A text size of -1 means zero-terminated, and the result then counts the terminator. An out_size
// of 0 asks for the needed length.
__declspec(dllimport) int __stdcall MultiByteToWideChar(std::uint32_t code_page, std::uint32_t flags,
                                                        const char* text, int size, wchar_t* out, int out_size);
// For UTF-8 the last two arguments must be null.
__declspec(dllimport) int __stdcall WideCharToMultiByte(std::uint32_t code_page, std::uint32_t flags,
                                                        const wchar_t* text, int size, char* out, int out_size,
                                                        const char* fallback, int* used_fallback);
__declspec(dllimport) void __stdcall RaiseException(std::uint32_t code, std::uint32_t flags, std::uint32_t count,
                                                    const std::uint64_t* arguments);
}

// The cast wraps to 0xFFFFFFF5.
inline constexpr std::uint32_t win_std_output = static_cast<std::uint32_t>(-11);
inline constexpr std::uint32_t win_generic_read = 0x80000000u;
inline constexpr std::uint32_t win_share_read = 1;
inline constexpr std::uint32_t win_open_existing = 3;
inline constexpr std::uint32_t win_code_page_utf8 = 65001;
// CreateFileW reports failure with this value, not with null. A reinterpret_cast is no constant
// expression, hence const and not constexpr.
inline win_handle const win_invalid_handle = reinterpret_cast<win_handle>(static_cast<std::intptr_t>(-1));
