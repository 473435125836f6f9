/*
 * Collects the references under three prefixes into sorted records that hold no library handles,
 * and finds the commit behind a tag. list_references stores the peeled id in a record when the
 * library has one; tagged_object returns that id if present and otherwise turns to peeled_commit,
 * which reads the object's header and, for a tag, the tag itself.
 */
#include "reference_listing.h"

#include <algorithm>
#include <array>
#include <utility>

#include "library_handles.h"
#include "repository.h"
#include "support/utf8_decoder.h"

namespace pelmor::git::inprocess {

std::string_view ListedReference::short_name() const { return short_reference_name(name); }

std::expected<std::vector<ListedReference>, LibraryError> list_references(git_repository& repository) {
  git_reference_iterator* created = nullptr;
  if (const int code = git_reference_iterator_new(&created, &repository); code < 0) {
    return std::unexpected(last_library_error(code));
  }
  const ReferenceIteratorPtr iterator(created);
  // Sorted by the names' bytes, before decoding can merge two of them.
  std::vector<ListedReference> references;
  git_reference* next = nullptr;
  int code = 0;
  while ((code = git_reference_next(&next, iterator.get())) == 0) {
    // The library hands over ownership of each reference; taking it at once lets every continue
    // below release it.
    ReferencePtr reference(next);
    const std::string_view name = git_reference_name(reference.get());
    const bool listed = std::ranges::any_of(std::array{local_branch_prefix, remote_branch_prefix, tag_prefix},
                                            [&](std::string_view prefix) { return name.starts_with(prefix); });
    if (!listed) continue;
    // A symbolic one (refs/heads/alias to main) is listed as git lists it, at its target's commit;
    // one whose target is gone is not.
    ReferencePtr direct;
    if (git_reference_type(reference.get()) == GIT_REFERENCE_DIRECT) {
      direct = std::move(reference);
    } else {
      git_reference* resolved = nullptr;
      if (git_reference_resolve(&resolved, reference.get()) < 0) continue;
      direct.reset(resolved);
    }
    if (git_reference_target(direct.get()) == nullptr) continue;
    // The name still views memory of the original reference, held by direct after the move or else
    // by reference, so it is copied here. An alias keeps its own name beside its target's id.
    ListedReference entry{.name = std::string(name), .target = *git_reference_target(direct.get())};
    if (const git_oid* peeled = git_reference_target_peel(direct.get())) entry.peeled = *peeled;
    references.push_back(std::move(entry));
  }
  // GIT_ITEROVER is the normal end; after any other code the partial list is dropped instead of
  // passing for a complete one.
  if (code != GIT_ITEROVER) return std::unexpected(last_library_error(code));
  std::ranges::sort(references, std::ranges::less{}, &ListedReference::name);
  for (auto& reference : references) reference.name = support::decode_utf8_lossy(reference.name);
  return references;
}

std::optional<git_oid> peeled_commit(git_repository& repository, const git_oid& target) {
  // The type from the object's header: a commit named directly is not read at all.
  git_odb* database = nullptr;
  if (git_repository_odb(&database, &repository) < 0) return std::nullopt;
  const OdbPtr owned_database(database);
  std::size_t size = 0;
  git_object_t type = GIT_OBJECT_INVALID;
  if (git_odb_read_header(&size, &type, database, &target) < 0) return std::nullopt;
  if (type == GIT_OBJECT_COMMIT) return target;
  if (type != GIT_OBJECT_TAG) return std::nullopt;
  git_tag* found = nullptr;
  if (git_tag_lookup(&found, &repository, &target) < 0) return std::nullopt;
  const TagPtr tag(found);
  // The tag records its target's type, so a tag made directly on a commit needs no further object
  // read.
  if (git_tag_target_type(tag.get()) == GIT_OBJECT_COMMIT) return *git_tag_target_id(tag.get());
  git_object* peeled = nullptr;
  // A tag of a tag is followed to the first object that is not a tag; if that is a tree or a blob,
  // there is no commit to return.
  if (git_tag_peel(&peeled, tag.get()) < 0) return std::nullopt;
  const ObjectPtr object(peeled);
  if (git_object_type(object.get()) != GIT_OBJECT_COMMIT) return std::nullopt;
  return *git_object_id(object.get());
}

std::optional<git_oid> tagged_object(git_repository& repository, const ListedReference& reference) {
  if (reference.peeled) return reference.peeled;
  return peeled_commit(repository, reference.target);
}

}  // namespace pelmor::git::inprocess
