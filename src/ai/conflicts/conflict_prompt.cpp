/*
 * Lays out the request text in a fixed order: path and operation, one labelled block for each
 * region in the order given, then the closing instruction, which asks for the printed region IDs
 * back unchanged.
 */
#include "ai/conflicts/conflict_prompt.h"

namespace pelmor::ai {

std::string build_conflict_prompt(std::string_view file_path, std::string_view operation,
                                  const std::vector<ConflictRegion>& regions) {
  std::string prompt;
  prompt.append("Path: ").append(file_path).append("\nGit operation: ").append(operation).append("\n\n");
  for (const ConflictRegion& region : regions) {
    prompt.append("Region ID: ").append(region.id).append("\n");
    prompt.append("Original with context:\n").append(region.context).append("\n\n");
    prompt.append("Ours:\n").append(region.ours).append("\n\n");
    // An empty ancestor section is shown empty: the common ancestor had no lines there.
    prompt.append("Ancestor:\n").append(region.ancestor ? *region.ancestor : "Not available.").append("\n\n");
    prompt.append("Theirs:\n").append(region.theirs).append("\n\n");
  }
  // Appended even when `regions` is empty, so the text then holds only the header and this
  // instruction.
  prompt.append(conflict_prompt_instruction);
  return prompt;
}

}  // namespace pelmor::ai
