#pragma once
// Text at the Windows API boundary: the program's strings are UTF-8, the W
// functions take UTF-16.

#include <string>
#include <string_view>

namespace platform::win32 {

// Throws std::runtime_error on invalid UTF-8 (a wrong path is worse than none).
std::wstring widen(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

// "text of the error (code N)" for a GetLastError value or an HRESULT.
std::string error_text(unsigned long code);
// The same for the calling thread's last error.
std::string last_error_text();

}  // namespace platform::win32
