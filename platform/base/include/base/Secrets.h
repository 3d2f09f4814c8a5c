#pragma once
// Secrets made and compared safely: random tokens from the kernel, comparisons whose time does not
// tell where two texts differ.
#include <cstddef>
#include <string>

// Hex text of n random bytes from the kernel's generator; throws Exception when none are to be had.
std::string RandomHexToken(std::size_t bytes = 32);
// Equal texts, in a time that depends on their length only.
bool ConstantTimeEquals(const std::string& a, const std::string& b);
