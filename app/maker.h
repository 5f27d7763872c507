#pragma once

// The maker's contact details, shown on the login window and in the about window.
namespace lumora::app::maker {

inline constexpr const char* kName = "Velmor Yazılım";
inline constexpr const char* kPhone = "0 (212) 555 01 23";
inline constexpr const char* kGsm = "0 (555) 555 01 23";
inline constexpr const char* kWeb = "www.velmor.example.com";
inline constexpr const char* kWebUrl = "https://www.velmor.example.com";
inline constexpr const char* kEmail = "destek@velmor.example.com";
inline constexpr const char* kEmailSubject = "Velmor Lumora Programı 1.0.1";

}  // namespace lumora::app::maker
