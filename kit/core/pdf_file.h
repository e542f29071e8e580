#pragma once

#include <string>
#include <vector>

namespace kit {

// A PDF file of the given objects, numbered from 1 in their order, with its
// cross-reference table: object 1 is the catalog and object 5 the document
// information.
std::string pdfFile(const std::vector<std::string>& objects);

}  // namespace kit
