#pragma once
// What the file services share: their failures as RuntimeErrors naming the
// file as typed, and the check of a name before it reaches the system.
#include <string>
#include <string_view>

#include "runtime/errors.h"

namespace rt::files {

enum class Doing { Opening, Reading, Writing };

RuntimeError fileError(int error, Doing doing, std::string_view name);
RuntimeError notRegular(std::string_view name);
// Another program holds the file (its lock), as a file another DOS program
// had open was refused.
RuntimeError inUse(std::string_view name);
// Refuses what no file system takes, before the name reaches one.
void checkName(const std::string& name);
// A missing file whose directory is missing too is a missing path.
int openingError(int error, const std::string& path);

}  // namespace rt::files
