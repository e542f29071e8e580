/*
 * Appends the objects to one string, noting the byte at which each begins, because the closing
 * cross-reference table must list those offsets.
 */
#include "kit/core/pdf_file.h"

namespace kit {

std::string pdfFile(const std::vector<std::string>& objects) {
    size_t length = 64 + 30 * objects.size();
    for (const std::string& object : objects)
        length += object.size();
    std::string pdf;
    pdf.reserve(length);
    pdf += "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1);
        pdf += " 0 obj\n";
        pdf += objects[i];
        pdf += "\nendobj\n";
    }
    const size_t table = pdf.size();
    // The count is one above the objects' because entry 0 heads the free list.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        // Readers expect 20-byte entries, hence the zeros and the space before the newline: object
        // 1, after the 15-byte header, gives 0000000015.
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R /Info 5 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
    return pdf;
}

}  // namespace kit
