#pragma once
// The key codes that the answer cell's hooks pass on: OnKeyDown gets the
// virtual-key code of a key, OnKeyPress the 8-bit character it types.

namespace platform {

// Virtual-key codes.
namespace vk {
inline constexpr int backspace = 8;
inline constexpr int enter = 13;
inline constexpr int end = 35;
inline constexpr int home = 36;
inline constexpr int left = 37;
inline constexpr int up = 38;
inline constexpr int right = 39;
inline constexpr int down = 40;
inline constexpr int del = 46; // Delete
} // namespace vk

// Typed characters that are not printable.
namespace ascii {
inline constexpr char backspace = 8;
inline constexpr char enter = 13;
inline constexpr char escape = 27;
} // namespace ascii

} // namespace platform
