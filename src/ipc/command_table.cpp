/*
 * Holds the fixed table of commands that the pages may call and finds an entry by its exact name.
 * An entry pairs a name and a mode with a parameter list and, where it goes on, the form of a
 * failure, who announces a settings change, the work done and what is waited for. The lists differ
 * in length, so each is a constant of its own that its entry refers to by name. Lookup is a binary
 * search, so entries must stay in byte order of their names. The table is constant, so reading it
 * needs no lock and no set-up call.
 */
#include "command_table.h"

#include <algorithm>
#include <array>

namespace pelmor {
namespace {

using K = ParameterKind;
// The mode alone does not decide the thread. A synchronous entry that goes on to local or remote
// work is run off the main thread, in the order its window sent such calls; add_remote is one. A
// synchronous entry that names no work, such as cancel_clone, stops earlier in its row.
constexpr auto sync = CommandMode::synchronous;
// Asynchronous calls run as numbered tasks and have no promised order among themselves. A page
// that needs one to finish before the next starts has to wait for the first answer. In this table
// an asynchronous entry either names no work or is remote; local is used with synchronous entries
// only.
constexpr auto async = CommandMode::asynchronous;
// The registry makes the announcement itself once the body has succeeded, so the body must not do
// it too. Four entries use this: set_enable_local_copy, set_repo_open_behaviour, set_theme_mode
// and set_ui_text_scale. All four are synchronous, so the page's answer waits for the announcement
// while the main thread goes on.
constexpr auto announced = SettingsAnnouncement::registry;
// The body chooses the moment by calling announce_settings on its CommandCall. That function is
// set only for entries marked this way, so a body that starts to announce must have its entry
// changed as well: calling an empty std::function throws std::bad_function_call. The entries
// marked so are all asynchronous and all fail with an AI error.
constexpr auto body_announces = SettingsAnnouncement::body;
// Entry values are given by position, so this has to be written out wherever a later value
// follows, as in "FailureForm::text, none, local". Leaving it out would put the work in the
// announcement's place, which does not compile if the two are separate enum classes.
constexpr auto none = SettingsAnnouncement::none;
// Work that touches more than memory but does not wait on a peer or the user. Marking a
// synchronous command with it keeps the main thread free and puts the call behind the earlier such
// calls of the same window, so two settings writes sent one after the other take effect in that
// order.
constexpr auto local = CommandWork::local;
// Every remote entry here also names the kind of wait after it, and the kind decides whose share
// of the blocking pool the call uses up. A new remote command needs both values; choosing a kind
// that is already busy makes the new command queue behind those calls.
constexpr auto remote = CommandWork::remote;
// Shared by model discovery, text generation, conflict resolution, connection tests and the
// connect and disconnect commands. They all count against one cap, so a long generation and a
// connection test compete with each other but not with git or avatar calls.
constexpr auto ai = WaitKind::ai;
// Used by fetch_avatar alone. A page of the Log may ask for many pictures at once, and a share of
// their own keeps those requests from taking places that network git runs or AI calls need.
constexpr auto avatar = WaitKind::avatar;
// Shared by the update check and the update download, so a download in progress takes a place in
// the same share that a new check needs.
constexpr auto update = WaitKind::update;
// For git runs that may wait on a network peer or on the user. Commands that look local, such as
// commit_changes, create_branch, switch_branch and rebase_start, are in this share too, as is
// local_copy_repo, so all of them count towards the same cap as fetches and pushes.
constexpr auto git = WaitKind::git;
// For the three commands that open an external diff or merge tool: open_external_diff,
// open_merge_tool and open_working_tree_diff. The kind keeps such waits out of the git share, so
// tools that are left open do not hold back a fetch.
constexpr auto tool = WaitKind::tool;

// Parameter lists, one per command, in declared order: one line each, so the table reads as one.
// clang-format off
constexpr std::array<ParameterSpec, 3> p_acknowledge_chatgpt_plan{{{"accountId", K::data, "text"}, {"state", K::state, "AppState"}, {"app", K::app, ""}}};
// Each row holds a name, a kind and a type text. For data the name is the key in the page's
// payload and the text names the type it is read as; for state the text names the managed type;
// app and window rows leave it blank. The array size is written by hand: one too small does not
// compile, while one too large can leave blank rows at the end.
constexpr std::array<ParameterSpec, 2> p_add_remote{{{"request", K::data, "AddRemoteRequest"}, {"state", K::state, "AppState"}}};
// IdentityRequest is also the payload type of get_identity and get_ssh_allowed_signer_status, so a
// change to its fields reaches all three commands and the pages that call them.
constexpr std::array<ParameterSpec, 2> p_add_ssh_signing_key_to_allowed_signers{{{"request", K::data, "IdentityRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_analyze_pull{{{"request", K::data, "RepoRequest"}, {"state", K::state, "AppState"}}};
// The counterpart of undo_ai_conflict_proposal and undo_ai_conflict_batch. All three are
// asynchronous and fail in the AI form, so nothing here orders an undo after an apply that is
// still running; the page has to wait for the apply to answer first.
constexpr std::array<ParameterSpec, 2> p_apply_ai_conflict_proposal{{{"request", K::data, "ApplyAiConflictProposalRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_auto_fetch_remote{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
// The key is the same operationId that connect_chatgpt takes. The entry is synchronous and names
// no remote work, so a cancel does not have to wait for a place in the AI share, which could be
// full of the very calls that it is meant to end.
constexpr std::array<ParameterSpec, 2> p_cancel_ai_operation{{{"operationId", K::data, "text"}, {"state", K::state, "AppState"}}};
// There is no data argument, so the page cannot say which copy it means. The one CloneCancelFlag
// is shared with clone_repo and local_copy_repo, and setting it concerns whichever of them is
// looking at it. Like the other cancel commands, its entry names no remote work and so needs no
// place in the git share.
constexpr std::array<ParameterSpec, 1> p_cancel_clone{{{"flag", K::state, "CloneCancelFlag"}}};
// Start, continue and cancel all take the calling window and the same CommitSearchManager;
// continue and cancel add the sessionId. The window is not a data argument, so a page does not
// name it in its payload. The three are synchronous, which keeps a cancel behind the start that
// its page sent before it.
constexpr std::array<ParameterSpec, 3> p_cancel_commit_search{{{"window", K::window, ""}, {"sessionId", K::data, "text"}, {"searches", K::state, "CommitSearchManager"}}};
// The requestId belongs with the window and the GpgKeyListingManager that list_gpg_signing_keys
// also takes. The listing is asynchronous and this cancel is synchronous, so the cancel can be
// handled while the listing is still running, and even before its task has begun.
constexpr std::array<ParameterSpec, 3> p_cancel_gpg_signing_keys{{{"window", K::window, ""}, {"requestId", K::data, "text"}, {"manager", K::state, "GpgKeyListingManager"}}};
constexpr std::array<ParameterSpec, 2> p_check_for_app_update{{{"app", K::app, ""}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 1> p_check_microsoft_store_update{{{"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_check_patch_file{{{"request", K::data, "ImportPatchRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_cherry_pick_abort{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_cherry_pick_continue{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_cherry_pick_start{{{"request", K::data, "CherryPickRequest"}, {"app", K::app, ""}}};
// The profile is optional here and in get_ai_configuration, so a call without the key is still a
// valid one and the body has to decide which profile is meant. delete_ai_profile and
// disconnect_chatgpt declare the same key as plain data, so there a missing id is an error.
constexpr std::array<ParameterSpec, 3> p_clear_ai_api_key{{{"profileId", K::optional_data, "text"}, {"state", K::state, "AppState"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 1> p_clear_ai_usage_history{{{"state", K::state, "AppState"}}};
// Takes two managed states that local_copy_repo takes as well: the cancel flag and
// LocalCopyOperation. A change to how either one is held or reset therefore has to suit both
// commands. The progress channel carries plain text here, but LocalCopyProgress values there.
constexpr std::array<ParameterSpec, 4> p_clone_repo{{{"request", K::data, "CloneRequest"}, {"onProgress", K::channel, "text"}, {"cancelFlag", K::state, "CloneCancelFlag"}, {"operation", K::state, "LocalCopyOperation"}}};
// Progress goes through a channel while the final answer comes once at the end. The
// CommitProgressEvent type is shared with the branch, merge, pull, push, rebase and remote delete
// commands, so a new kind of event has to be understood by every page that opens such a channel.
constexpr std::array<ParameterSpec, 3> p_commit_changes{{{"request", K::data, "CommitRequest"}, {"onProgress", K::channel, "CommitProgressEvent"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_conflict_accept_ours{{{"request", K::data, "FileRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_conflict_accept_theirs{{{"request", K::data, "FileRequest"}, {"state", K::state, "AppState"}}};
// The arguments are read in declared order, so with both profileId and callbackMessage missing it
// is profileId that is met first. Keep the order of the rows in step with the body when adding
// one. reconsent is plain data, not optional, so the page must send it even when it is false.
constexpr std::array<ParameterSpec, 6> p_connect_chatgpt{{{"profileId", K::data, "text"}, {"reconsent", K::data, "flag"}, {"callbackMessage", K::data, "text"}, {"operationId", K::data, "text"}, {"state", K::state, "AppState"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 3> p_connect_openrouter{{{"callbackMessage", K::data, "text"}, {"state", K::state, "AppState"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 3> p_continue_commit_search{{{"window", K::window, ""}, {"sessionId", K::data, "text"}, {"searches", K::state, "CommitSearchManager"}}};
constexpr std::array<ParameterSpec, 3> p_create_branch{{{"request", K::data, "CreateBranchRequest"}, {"onProgress", K::channel, "CommitProgressEvent"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_create_tag{{{"request", K::data, "CreateTagRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 3> p_delete_ai_profile{{{"profileId", K::data, "text"}, {"state", K::state, "AppState"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_delete_branch{{{"request", K::data, "DeleteBranchRequest"}, {"state", K::state, "AppState"}}};
// skipHooks is an argument beside the request, not a field in it. The same last three rows
// (skipHooks, onProgress, app) stand in the lists for deleting a remote tag, merging, both
// whole-repository pulls, and pushing changes or a tag, so a page can build those calls alike. It
// must send the flag each time, as it is not optional.
constexpr std::array<ParameterSpec, 4> p_delete_remote_branch{{{"request", K::data, "DeleteRemoteBranchRequest"}, {"skipHooks", K::data, "flag"}, {"onProgress", K::channel, "CommitProgressEvent"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 4> p_delete_remote_tag{{{"request", K::data, "DeleteRemoteTagRequest"}, {"skipHooks", K::data, "flag"}, {"onProgress", K::channel, "CommitProgressEvent"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_delete_tag{{{"request", K::data, "DeleteTagRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 0> p_detect_desktop_environment{};
// This list and the next stand outside the alphabetical run, which does no harm: entries refer to
// lists by name, and only the order of the commands array matters to the lookup.
constexpr std::array<ParameterSpec, 1> p_find_stale_index_lock{{{"request", K::data, "RepoRequest"}}};
// Takes the same request as find_stale_index_lock and nothing of that command's answer. The lock
// may have changed between the two calls, so the body cannot rely on what the page was told
// earlier.
constexpr std::array<ParameterSpec, 1> p_remove_stale_index_lock{{{"request", K::data, "RepoRequest"}}};
constexpr std::array<ParameterSpec, 2> p_discard_file{{{"request", K::data, "FileRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 3> p_disconnect_chatgpt{{{"profileId", K::data, "text"}, {"state", K::state, "AppState"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_discover_ai_model_details_draft{{{"request", K::data, "DiscoverAiModelDetailsRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_discover_ai_models{{{"query", K::data, "AiModelQuery"}, {"state", K::state, "AppState"}}};
// The request has the type that save_ai_configuration and test_ai_connection_draft read, so the
// three must accept the same fields. Only the save is marked as announcing a settings change; this
// entry and the draft test say none, so their bodies are given no announcer.
constexpr std::array<ParameterSpec, 3> p_discover_ai_models_draft{{{"request", K::data, "SaveAiConfigurationRequest"}, {"query", K::data, "AiModelQuery"}, {"state", K::state, "AppState"}}};
// expectedVersion is optional, so the body must handle a call that names no version. The channel's
// key is onEvent, not the onProgress that the git commands use; a page that sends the wrong key
// fails when the channel argument is read.
constexpr std::array<ParameterSpec, 4> p_download_and_install_app_update{{{"app", K::app, ""}, {"state", K::state, "AppState"}, {"expectedVersion", K::optional_data, "text"}, {"onEvent", K::channel, "UpdateDownloadEvent"}}};
constexpr std::array<ParameterSpec, 2> p_export_commit_patch_file{{{"request", K::data, "ExportCommitPatchRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_export_patch_file{{{"request", K::data, "ExportPatchRequest"}, {"state", K::state, "AppState"}}};
// Both texts are required. The call is one of many that a page of the Log can send at once, which
// is why its entry has a wait kind to itself: a slow picture server uses up avatar places, not git
// ones.
constexpr std::array<ParameterSpec, 3> p_fetch_avatar{{{"email", K::data, "text"}, {"repoPath", K::data, "text"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_fetch_remote{{{"request", K::data, "FetchRequest"}, {"app", K::app, ""}}};
// subjectLimit is read as u32, so a negative or fractional number from the page does not fit the
// declared type. get_ai_commit_context_preview uses the same two leading keys, which lets a page
// preview and generate from the same values.
constexpr std::array<ParameterSpec, 4> p_generate_ai_commit_message{{{"repoPath", K::data, "text"}, {"subjectLimit", K::data, "u32"}, {"state", K::state, "AppState"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 3> p_generate_ai_commit_messages{{{"request", K::data, "GenerateAiCommitMessagesRequest"}, {"state", K::state, "AppState"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 3> p_generate_ai_writing{{{"request", K::data, "GenerateAiWritingRequest"}, {"state", K::state, "AppState"}, {"app", K::app, ""}}};
// A command without arguments still needs a list, because every entry names one. A zero-length
// std::array is written with a single empty pair of braces, unlike the triple braces of the lists
// that have rows.
constexpr std::array<ParameterSpec, 0> p_get_active_git_executable_path{};
constexpr std::array<ParameterSpec, 0> p_get_active_git_version{};
// workflow and existingMessage may be left out, while repoPath and subjectLimit may not. The
// optional rows stand after the required ones but are found by key, so a page may send
// existingMessage without workflow.
constexpr std::array<ParameterSpec, 5> p_get_ai_commit_context_preview{{{"repoPath", K::data, "text"}, {"subjectLimit", K::data, "u32"}, {"workflow", K::optional_data, "AiCommitWorkflow"}, {"existingMessage", K::optional_data, "text"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_get_ai_configuration{{{"profileId", K::optional_data, "text"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_get_ai_conflict_context_preview{{{"request", K::data, "ResolveConflictWithAiRequest"}, {"state", K::state, "AppState"}}};
// Shares its request type with get_ai_conflict_context_preview and resolve_conflict_with_ai, but
// its entry gives failures as plain text where those two give an AI error. A page that handles all
// three in one place has to accept both forms.
constexpr std::array<ParameterSpec, 2> p_get_ai_conflict_eligibility{{{"request", K::data, "ResolveConflictWithAiRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_get_ai_repository_policy{{{"repoPath", K::data, "text"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 1> p_get_ai_usage_history{{{"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_get_ai_writing_context_preview{{{"request", K::data, "AiWritingContextPreviewRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 1> p_get_app_update_channel{{{"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_get_branches{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 1> p_get_build_version{{{"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_get_commit_details{{{"request", K::data, "CommitDetailsRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_get_commit_files{{{"request", K::data, "CommitFilesRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 0> p_get_commit_hash{};
// Takes AppState where get_commit_details and get_commit_files take the app handle. The body can
// only count on what its row declares, so moving code between these commands may mean changing the
// list as well.
constexpr std::array<ParameterSpec, 2> p_get_commit_history{{{"request", K::data, "CommitHistoryRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_get_commit_markers{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_get_commit_message_recovery{{{"request", K::data, "RepoRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 1> p_get_config_file_path{{{"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 1> p_get_config_folder_path{{{"state", K::state, "AppState"}}};
// StartupState is separate from AppState and is also what get_startup_action reads. Both commands
// are synchronous and take no data from the page.
constexpr std::array<ParameterSpec, 1> p_get_coordination_notice{{{"state", K::state, "StartupState"}}};
constexpr std::array<ParameterSpec, 0> p_get_default_clone_dir{};
constexpr std::array<ParameterSpec, 2> p_get_diff{{{"request", K::data, "DiffRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 0> p_get_global_core_autocrlf{};
constexpr std::array<ParameterSpec, 0> p_get_global_core_editor{};
constexpr std::array<ParameterSpec, 0> p_get_global_credential_helper{};
constexpr std::array<ParameterSpec, 0> p_get_global_default_branch{};
constexpr std::array<ParameterSpec, 0> p_get_global_diff_tool{};
// The tool is an argument, so a page can ask for the path of a tool that is not the one currently
// chosen. set_global_diff_tool reads the same ExternalDiffTool type, so a value added to it has to
// be known to the getter, the setter and get_diff_tool_problem.
constexpr std::array<ParameterSpec, 1> p_get_global_diff_tool_path{{{"tool", K::data, "ExternalDiffTool"}}};
// In the commands array this entry comes right after get_diff, not beside the global diff tool
// commands, because "get_diff_tool_problem" sorts before "get_global". Follow the name and not the
// place of this list when moving entries.
constexpr std::array<ParameterSpec, 1> p_get_diff_tool_problem{{{"tool", K::data, "ExternalDiffTool"}}};
constexpr std::array<ParameterSpec, 0> p_get_global_fetch_prune{};
constexpr std::array<ParameterSpec, 0> p_get_global_file_mode{};
constexpr std::array<ParameterSpec, 0> p_get_global_gpg_program{};
constexpr std::array<ParameterSpec, 0> p_get_global_gpg_program_path{};
constexpr std::array<ParameterSpec, 0> p_get_global_pull_autostash{};
constexpr std::array<ParameterSpec, 0> p_get_global_pull_ff{};
constexpr std::array<ParameterSpec, 0> p_get_global_pull_rebase{};
constexpr std::array<ParameterSpec, 0> p_get_global_push_auto_setup_remote{};
constexpr std::array<ParameterSpec, 0> p_get_global_push_default{};
constexpr std::array<ParameterSpec, 0> p_get_global_submodule_recurse{};
constexpr std::array<ParameterSpec, 2> p_get_identity{{{"request", K::data, "IdentityRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 1> p_get_identity_signing_context{{{"request", K::data, "IdentitySigningContextRequest"}}};
constexpr std::array<ParameterSpec, 0> p_get_linux_terminal_options{};
constexpr std::array<ParameterSpec, 2> p_get_numstat{{{"request", K::data, "NumstatRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_get_remotes{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_get_repo_diff_tool{{{"request", K::data, "RepoRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 1> p_get_repo_display_name{{{"repoPath", K::data, "text"}}};
constexpr std::array<ParameterSpec, 1> p_get_repo_open_locations{{{"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_get_repo_status{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 1> p_get_settings{{{"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_get_ssh_allowed_signer_status{{{"request", K::data, "IdentityRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 1> p_get_startup_action{{{"state", K::state, "StartupState"}}};
constexpr std::array<ParameterSpec, 1> p_get_system_theme_hint{{{"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_get_tags{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 1> p_get_theme_bundle{{{"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 1> p_get_unread_config{{{"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_grant_ai_consent{{{"state", K::state, "AppState"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_import_patch_file{{{"request", K::data, "ImportPatchRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 1> p_import_ssh_public_key{{{"path", K::data, "text"}}};
constexpr std::array<ParameterSpec, 1> p_init_repo{{{"repoPath", K::data, "text"}}};
constexpr std::array<ParameterSpec, 1> p_is_updater_enabled{{{"state", K::state, "AppState"}}};
// The answer may take a while, so the command is asynchronous, and the page needs
// cancel_gpg_signing_keys to end it early. Both take the window and the same manager, so one
// window's listing can be told from another's.
constexpr std::array<ParameterSpec, 3> p_list_gpg_signing_keys{{{"window", K::window, ""}, {"request", K::data, "GpgSigningKeysRequest"}, {"manager", K::state, "GpgKeyListingManager"}}};
constexpr std::array<ParameterSpec, 2> p_list_stash_untracked_paths{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
// The only command whose failures take the local_copy_error form, so a page must not treat its
// rejection as plain text. It shares the cancel flag and LocalCopyOperation with clone_repo, and
// adds AppState, which clone_repo does not take.
constexpr std::array<ParameterSpec, 5> p_local_copy_repo{{{"request", K::data, "LocalCopyRequest"}, {"onProgress", K::channel, "LocalCopyProgress"}, {"cancelFlag", K::state, "CloneCancelFlag"}, {"operation", K::state, "LocalCopyOperation"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_merge_abort{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 4> p_merge_branch{{{"request", K::data, "MergeRequest"}, {"skipHooks", K::data, "flag"}, {"onProgress", K::channel, "CommitProgressEvent"}, {"app", K::app, ""}}};
// PendingCloneWindowOptions is shared with take_pending_clone_window_options and no other command.
// That one takes no data, so the options reach the new window through this state and not through
// its own call; they have to be in place before the window asks for them.
constexpr std::array<ParameterSpec, 4> p_open_clone_window{{{"options", K::data, "CloneWindowStartupOptions"}, {"app", K::app, ""}, {"state", K::state, "AppState"}, {"pending", K::state, "PendingCloneWindowOptions"}}};
// Synchronous yet remote: the call keeps its place among its window's earlier synchronous calls
// but runs in the tool share, not on the main thread. open_working_tree_diff is set up the same
// way, while open_merge_tool is asynchronous and so has no such order.
constexpr std::array<ParameterSpec, 2> p_open_external_diff{{{"request", K::data, "ExternalDiffRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_open_merge_tool{{{"request", K::data, "FileRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_open_microsoft_store_update_page{{{"window", K::window, ""}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 1> p_open_repo_in_new_window{{{"path", K::data, "text"}}};
constexpr std::array<ParameterSpec, 4> p_open_repo_location{{{"repoPath", K::data, "text"}, {"kind", K::data, "RepoOpenLocationKind"}, {"app", K::app, ""}, {"state", K::state, "AppState"}}};
// The longest list. Size is read as number, so fractions are allowed, unlike the u32 pane widths
// of set_panel_layout. None of the values is optional: a page that leaves out resizable or
// showImmediately is refused and does not get a default.
constexpr std::array<ParameterSpec, 9> p_open_sub_window{{{"app", K::app, ""}, {"label", K::data, "text"}, {"title", K::data, "text"}, {"path", K::data, "text"}, {"width", K::data, "number"}, {"height", K::data, "number"}, {"resizable", K::data, "flag"}, {"showImmediately", K::data, "flag"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_open_working_tree_diff{{{"request", K::data, "DiffRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 1> p_path_is_nonempty_dir{{{"path", K::data, "text"}}};
// The one synchronous command in the git share. Later synchronous calls of the same window that do
// more than memory work come after it, so a slow remote holds those back too, though the main
// thread stays free.
constexpr std::array<ParameterSpec, 2> p_prune_remote{{{"request", K::data, "PruneRemoteRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_pull_branch{{{"request", K::data, "PullBranchRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 4> p_pull_changes{{{"request", K::data, "RepoRequest"}, {"skipHooks", K::data, "flag"}, {"onProgress", K::channel, "CommitProgressEvent"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 4> p_pull_with_strategy{{{"request", K::data, "PullStrategyRequest"}, {"skipHooks", K::data, "flag"}, {"onProgress", K::channel, "CommitProgressEvent"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 4> p_push_changes{{{"request", K::data, "PushRequest"}, {"skipHooks", K::data, "flag"}, {"onProgress", K::channel, "CommitProgressEvent"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 4> p_push_tag{{{"request", K::data, "PushTagRequest"}, {"skipHooks", K::data, "flag"}, {"onProgress", K::channel, "CommitProgressEvent"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_rebase_abort{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
// Continuing a rebase reports progress and counts as a network git run, as starting one does.
// rebase_abort has neither a channel nor a remote entry, and cherry_pick_continue and
// revert_continue have no channel, so the continue commands cannot all be called in the same way.
constexpr std::array<ParameterSpec, 3> p_rebase_continue{{{"request", K::data, "RepoRequest"}, {"onProgress", K::channel, "CommitProgressEvent"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 3> p_rebase_start{{{"request", K::data, "RebaseRequest"}, {"onProgress", K::channel, "CommitProgressEvent"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 3> p_regenerate_ai_conflict_regions{{{"request", K::data, "RegenerateAiConflictRegionsRequest"}, {"state", K::state, "AppState"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_remove_remote{{{"request", K::data, "RemoveRemoteRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_rename_branch{{{"request", K::data, "RenameBranchRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_rename_remote{{{"request", K::data, "RenameRemoteRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_reset{{{"request", K::data, "ResetRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 3> p_resolve_conflict_with_ai{{{"request", K::data, "ResolveConflictWithAiRequest"}, {"state", K::state, "AppState"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_revert_abort{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_revert_commit_start{{{"request", K::data, "RevertCommitRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_revert_continue{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
// Asynchronous, with an announcing body, so the other instances hear of the change when the body
// decides, not when the answer is sent. The announcement may wait on other processes, so a body
// should not hold a lock across it that they might need.
constexpr std::array<ParameterSpec, 3> p_save_ai_configuration{{{"request", K::data, "SaveAiConfigurationRequest"}, {"state", K::state, "AppState"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 3> p_set_ai_api_key{{{"apiKey", K::data, "text"}, {"state", K::state, "AppState"}, {"app", K::app, ""}}};
// The setters of single settings are synchronous with local work, so a burst of changes from one
// window is applied in the order it was sent and the last value wins. Most use a data key that
// repeats the command's name without "set": here aiCommitContextLimitKib.
constexpr std::array<ParameterSpec, 2> p_set_ai_commit_context_limit_kib{{{"aiCommitContextLimitKib", K::data, "u32"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_ai_commit_message_max_tokens{{{"aiCommitMessageMaxTokens", K::data, "u32"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_ai_commit_message_prompt{{{"aiCommitMessagePrompt", K::data, "text"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_ai_conflict_context_limit_kib{{{"aiConflictContextLimitKib", K::data, "u32"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_ai_conflict_resolution_max_tokens{{{"aiConflictResolutionMaxTokens", K::data, "u32"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_ai_conflict_resolution_prompt{{{"aiConflictResolutionPrompt", K::data, "text"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_ai_privacy_settings{{{"request", K::data, "SetAiPrivacySettingsRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_ai_repository_policy{{{"request", K::data, "SetAiRepositoryPolicyRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_auto_check_for_updates_on_launch{{{"autoCheckForUpdatesOnLaunch", K::data, "flag"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_auto_fetch_interval_minutes{{{"autoFetchIntervalMinutes", K::data, "u32"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_auto_install_updates{{{"autoInstallUpdates", K::data, "flag"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_avatar_provider{{{"avatarProvider", K::data, "AvatarProviderMode"}, {"state", K::state, "AppState"}}};
// The key is plain "mode", not "backendMode". set_linux_graphics_mode does the same, and
// set_gpg_keyserver_verification_enabled uses "enabled", so a page cannot derive the key from the
// command name for these.
constexpr std::array<ParameterSpec, 2> p_set_backend_mode{{{"mode", K::data, "BackendMode"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_branch_upstream{{{"request", K::data, "SetBranchUpstreamRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_commit_date_mode{{{"commitDateMode", K::data, "CommitDateMode"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_commit_message_recommended_length{{{"commitMessageRecommendedLength", K::data, "u32"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_commit_primary_action{{{"commitPrimaryAction", K::data, "CommitPrimaryAction"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_confirm_revert{{{"confirmRevert", K::data, "flag"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_default_clone_dir{{{"defaultCloneDir", K::data, "text"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_enable_local_copy{{{"enableLocalCopy", K::data, "flag"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_error_toast_clear_delay_ms{{{"errorToastClearDelayMs", K::data, "u32"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_git_executable_path{{{"gitExecutablePath", K::data, "text"}, {"state", K::state, "AppState"}}};
// The setters of git's global settings take no AppState. Their keys drop both "set" and "global":
// set_global_core_autocrlf reads coreAutocrlf.
constexpr std::array<ParameterSpec, 1> p_set_global_core_autocrlf{{{"coreAutocrlf", K::data, "text"}}};
constexpr std::array<ParameterSpec, 1> p_set_global_core_editor{{{"coreEditor", K::data, "text"}}};
constexpr std::array<ParameterSpec, 1> p_set_global_credential_helper{{{"credentialHelper", K::data, "text"}}};
constexpr std::array<ParameterSpec, 1> p_set_global_default_branch{{{"defaultBranch", K::data, "text"}}};
constexpr std::array<ParameterSpec, 2> p_set_global_diff_tool{{{"tool", K::data, "ExternalDiffTool"}, {"toolPath", K::optional_data, "text"}}};
// Read as text although it looks like a switch. Text can also be empty or hold a value other than
// true or false, which a flag cannot. Of the global setters only set_global_file_mode takes a
// flag, so the pages must not send a JSON boolean to the rest.
constexpr std::array<ParameterSpec, 1> p_set_global_fetch_prune{{{"fetchPrune", K::data, "text"}}};
constexpr std::array<ParameterSpec, 1> p_set_global_file_mode{{{"fileMode", K::data, "flag"}}};
constexpr std::array<ParameterSpec, 1> p_set_global_gpg_program{{{"gpgProgram", K::data, "text"}}};
constexpr std::array<ParameterSpec, 1> p_set_global_pull_autostash{{{"pullAutostash", K::data, "text"}}};
constexpr std::array<ParameterSpec, 1> p_set_global_pull_ff{{{"pullFf", K::data, "text"}}};
constexpr std::array<ParameterSpec, 1> p_set_global_pull_rebase{{{"pullRebase", K::data, "text"}}};
constexpr std::array<ParameterSpec, 1> p_set_global_push_auto_setup_remote{{{"pushAutoSetupRemote", K::data, "text"}}};
constexpr std::array<ParameterSpec, 1> p_set_global_push_default{{{"pushDefault", K::data, "text"}}};
constexpr std::array<ParameterSpec, 1> p_set_global_submodule_recurse{{{"submoduleRecurse", K::data, "text"}}};
constexpr std::array<ParameterSpec, 2> p_set_gpg_keyserver_verification_enabled{{{"enabled", K::data, "flag"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_identity{{{"request", K::data, "SetIdentityRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_linux_graphics_mode{{{"mode", K::data, "LinuxGraphicsMode"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_linux_terminal_custom_command{{{"linuxTerminalCustomCommand", K::data, "text"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_linux_terminal_emulator{{{"linuxTerminalEmulator", K::data, "text"}, {"state", K::state, "AppState"}}};
// Both widths travel in one call, so they are saved together and neither can be sent alone. They
// are u32, so a page that measures fractional pixels has to round before it calls.
constexpr std::array<ParameterSpec, 3> p_set_panel_layout{{{"leftPaneWidth", K::data, "u32"}, {"rightPaneWidth", K::data, "u32"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_persistent_error_toasts{{{"persistentErrorToasts", K::data, "flag"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_push_follow_tags{{{"pushFollowTags", K::data, "flag"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_remote_url{{{"request", K::data, "SetRemoteUrlRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_repo_open_behaviour{{{"repoOpenBehaviour", K::data, "RepoOpenBehaviour"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_row_striping{{{"rowStriping", K::data, "RowStriping"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_show_result_log{{{"showResultLog", K::data, "flag"}, {"state", K::state, "AppState"}}};
// The only one of the four registry-announced setters that also takes the app handle. The
// announcement does not depend on that row: set_ui_text_scale and the other two are announced
// without it.
constexpr std::array<ParameterSpec, 3> p_set_theme_mode{{{"themeMode", K::data, "ThemeMode"}, {"state", K::state, "AppState"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_set_try_platform_first{{{"tryPlatformFirst", K::data, "flag"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_ui_text_scale{{{"uiTextScale", K::data, "number"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_update_endpoint{{{"updateEndpoint", K::data, "text"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_set_wrap_diff_lines{{{"wrapDiffLines", K::data, "flag"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 3> p_show_window{{{"app", K::app, ""}, {"label", K::data, "text"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_stage_all{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_stage_files{{{"request", K::data, "StageFilesRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_stage_hunk{{{"request", K::data, "HunkStageRequest"}, {"state", K::state, "AppState"}}};
// onEvent carries the results while the direct answer only ends this one call. A failure here and
// in continue_commit_search takes the commit_search_failure form, whereas cancel_commit_search
// leaves its form unstated, so a page needs separate handling for a cancel that fails.
constexpr std::array<ParameterSpec, 5> p_start_commit_search{{{"window", K::window, ""}, {"request", K::data, "CommitSearchRequest"}, {"onEvent", K::channel, "CommitSearchEvent"}, {"state", K::state, "AppState"}, {"searches", K::state, "CommitSearchManager"}}};
constexpr std::array<ParameterSpec, 2> p_stash{{{"request", K::data, "StashPushRequest"}, {"app", K::app, ""}}};
// Apply, drop and pop share StashRequest and are synchronous, so a drop sent after an apply from
// the same window runs after it. stash and stash_list are asynchronous: a list asked for right
// after a drop is not held back by it and may still show the old entries.
constexpr std::array<ParameterSpec, 2> p_stash_apply{{{"request", K::data, "StashRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_stash_drop{{{"request", K::data, "StashRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_stash_list{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_stash_pop{{{"request", K::data, "StashRequest"}, {"state", K::state, "AppState"}}};
// Has a request type of its own, while the other submodule commands share SubmoduleActionRequest.
// submodule_prepare_update is the matching first step, and both are asynchronous, so a page must
// have the answer of that call before it sends this one.
constexpr std::array<ParameterSpec, 2> p_submodule_apply_update{{{"request", K::data, "SubmoduleApplyRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_submodule_fetch{{{"request", K::data, "SubmoduleActionRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_submodule_init{{{"request", K::data, "SubmoduleActionRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_submodule_prepare_update{{{"request", K::data, "SubmoduleActionRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_submodule_pull{{{"request", K::data, "SubmoduleActionRequest"}, {"app", K::app, ""}}};
// The one submodule command whose entry names no remote work, so it does not take a place in the
// git share and goes on even when fetches have filled it.
constexpr std::array<ParameterSpec, 2> p_submodule_sync{{{"request", K::data, "SubmoduleActionRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_submodule_update{{{"request", K::data, "SubmoduleActionRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 3> p_switch_branch{{{"request", K::data, "BranchRequest"}, {"onProgress", K::channel, "CommitProgressEvent"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_sync_recent_repositories{{{"app", K::app, ""}, {"request", K::data, "RecentRepositoriesSyncRequest"}}};
constexpr std::array<ParameterSpec, 1> p_take_pending_clone_window_options{{{"state", K::state, "PendingCloneWindowOptions"}}};
// Takes no data, so it can only test what is already saved; test_ai_connection_draft is sent the
// values to test. Only this one has an announcing body, which means that a test can lead to a
// settings announcement.
constexpr std::array<ParameterSpec, 2> p_test_ai_connection{{{"state", K::state, "AppState"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_test_ai_connection_draft{{{"request", K::data, "SaveAiConfigurationRequest"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_undo_ai_conflict_batch{{{"proposalIds", K::data, "list of text"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_undo_ai_conflict_proposal{{{"proposalId", K::data, "text"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 2> p_unstage_all{{{"request", K::data, "RepoRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_unstage_file{{{"request", K::data, "FileRequest"}, {"app", K::app, ""}}};
// Uses the same StageFilesRequest as stage_files, while unstage_file reads the single-file
// FileRequest that the discard and conflict commands use. The two unstage commands are therefore
// not interchangeable for a list holding one file.
constexpr std::array<ParameterSpec, 2> p_unstage_files{{{"request", K::data, "StageFilesRequest"}, {"app", K::app, ""}}};
constexpr std::array<ParameterSpec, 2> p_unstage_hunk{{{"request", K::data, "HunkStageRequest"}, {"state", K::state, "AppState"}}};
// No path is passed, so the page cannot choose among watched repositories; what is let go is
// whatever FsWatcherState holds. It is synchronous with local work, as watch_repo is, so an
// unwatch followed by a watch from one window cannot run the wrong way round and drop the new
// watch.
constexpr std::array<ParameterSpec, 1> p_unwatch_repo{{{"watcher", K::state, "FsWatcherState"}}};
constexpr std::array<ParameterSpec, 2> p_validate_repo_path{{{"repoPath", K::data, "text"}, {"state", K::state, "AppState"}}};
// All hashes go in one call, so a page can check a whole run of commits with a single task and
// gets a single answer for them.
constexpr std::array<ParameterSpec, 3> p_verify_commits{{{"repoPath", K::data, "text"}, {"hashes", K::data, "list of text"}, {"state", K::state, "AppState"}}};
constexpr std::array<ParameterSpec, 3> p_watch_repo{{{"repoPath", K::data, "text"}, {"app", K::app, ""}, {"watcher", K::state, "FsWatcherState"}}};
// clang-format on

constexpr std::array<CommandSpec, 228> commands{{
    {"acknowledge_chatgpt_plan", async, p_acknowledge_chatgpt_plan, FailureForm::ai_error, body_announces},
    {"add_remote", sync, p_add_remote, FailureForm::text, none, local},
    {"add_ssh_signing_key_to_allowed_signers", sync, p_add_ssh_signing_key_to_allowed_signers, FailureForm::text, none,
     local},
    {"analyze_pull", sync, p_analyze_pull, FailureForm::text, none, local},
    {"apply_ai_conflict_proposal", async, p_apply_ai_conflict_proposal, FailureForm::ai_error},
    {"auto_fetch_remote", async, p_auto_fetch_remote, FailureForm::text, none, remote, git},
    {"cancel_ai_operation", sync, p_cancel_ai_operation, FailureForm::ai_error},
    {"cancel_clone", sync, p_cancel_clone},
    {"cancel_commit_search", sync, p_cancel_commit_search},
    {"cancel_gpg_signing_keys", sync, p_cancel_gpg_signing_keys},
    {"check_for_app_update", async, p_check_for_app_update, FailureForm::text, none, remote, update},
    {"check_microsoft_store_update", async, p_check_microsoft_store_update},
    {"check_patch_file", sync, p_check_patch_file, FailureForm::text, none, local},
    {"cherry_pick_abort", async, p_cherry_pick_abort},
    {"cherry_pick_continue", async, p_cherry_pick_continue},
    {"cherry_pick_start", async, p_cherry_pick_start},
    {"clear_ai_api_key", async, p_clear_ai_api_key, FailureForm::ai_error, body_announces},
    {"clear_ai_usage_history", sync, p_clear_ai_usage_history, FailureForm::ai_error, none, local},
    {"clone_repo", async, p_clone_repo, FailureForm::text, none, remote, git},
    {"commit_changes", async, p_commit_changes, FailureForm::text, none, remote, git},
    {"conflict_accept_ours", sync, p_conflict_accept_ours, FailureForm::text, none, local},
    {"conflict_accept_theirs", sync, p_conflict_accept_theirs, FailureForm::text, none, local},
    {"connect_chatgpt", async, p_connect_chatgpt, FailureForm::ai_error, body_announces, remote, ai},
    {"connect_openrouter", async, p_connect_openrouter, FailureForm::ai_error, body_announces, remote, ai},
    {"continue_commit_search", sync, p_continue_commit_search, FailureForm::commit_search_failure},
    {"create_branch", async, p_create_branch, FailureForm::text, none, remote, git},
    {"create_tag", sync, p_create_tag, FailureForm::text, none, local},
    {"delete_ai_profile", async, p_delete_ai_profile, FailureForm::ai_error, body_announces},
    {"delete_branch", sync, p_delete_branch, FailureForm::text, none, local},
    {"delete_remote_branch", async, p_delete_remote_branch, FailureForm::text, none, remote, git},
    {"delete_remote_tag", async, p_delete_remote_tag, FailureForm::text, none, remote, git},
    {"delete_tag", sync, p_delete_tag, FailureForm::text, none, local},
    {"detect_desktop_environment", sync, p_detect_desktop_environment},
    {"discard_file", sync, p_discard_file, FailureForm::text, none, local},
    {"disconnect_chatgpt", async, p_disconnect_chatgpt, FailureForm::ai_error, body_announces, remote, ai},
    {"discover_ai_model_details_draft", async, p_discover_ai_model_details_draft, FailureForm::ai_error, none, remote,
     ai},
    {"discover_ai_models", async, p_discover_ai_models, FailureForm::ai_error, none, remote, ai},
    {"discover_ai_models_draft", async, p_discover_ai_models_draft, FailureForm::ai_error, none, remote, ai},
    {"download_and_install_app_update", async, p_download_and_install_app_update, FailureForm::text, none, remote,
     update},
    {"export_commit_patch_file", sync, p_export_commit_patch_file, FailureForm::text, none, local},
    {"export_patch_file", sync, p_export_patch_file, FailureForm::text, none, local},
    {"fetch_avatar", async, p_fetch_avatar, FailureForm::text, none, remote, avatar},
    {"fetch_remote", async, p_fetch_remote, FailureForm::text, none, remote, git},
    {"find_stale_index_lock", async, p_find_stale_index_lock},
    {"generate_ai_commit_message", async, p_generate_ai_commit_message, FailureForm::ai_error, none, remote, ai},
    {"generate_ai_commit_messages", async, p_generate_ai_commit_messages, FailureForm::ai_error, none, remote, ai},
    {"generate_ai_writing", async, p_generate_ai_writing, FailureForm::ai_error, none, remote, ai},
    {"get_active_git_executable_path", sync, p_get_active_git_executable_path},
    {"get_active_git_version", sync, p_get_active_git_version, FailureForm::text, none, local},
    {"get_ai_commit_context_preview", async, p_get_ai_commit_context_preview, FailureForm::ai_error},
    {"get_ai_configuration", async, p_get_ai_configuration, FailureForm::ai_error},
    {"get_ai_conflict_context_preview", async, p_get_ai_conflict_context_preview, FailureForm::ai_error},
    // AI work, however local, is kept off the threads the repository commands need.
    {"get_ai_conflict_eligibility", async, p_get_ai_conflict_eligibility, FailureForm::text, none, remote, ai},
    {"get_ai_repository_policy", async, p_get_ai_repository_policy, FailureForm::ai_error},
    {"get_ai_usage_history", sync, p_get_ai_usage_history},
    {"get_ai_writing_context_preview", async, p_get_ai_writing_context_preview, FailureForm::ai_error},
    {"get_app_update_channel", sync, p_get_app_update_channel},
    {"get_branches", async, p_get_branches},
    {"get_build_version", sync, p_get_build_version},
    {"get_commit_details", async, p_get_commit_details},
    {"get_commit_files", async, p_get_commit_files},
    {"get_commit_hash", sync, p_get_commit_hash},
    {"get_commit_history", async, p_get_commit_history},
    {"get_commit_markers", async, p_get_commit_markers},
    {"get_commit_message_recovery", sync, p_get_commit_message_recovery, FailureForm::text, none, local},
    {"get_config_file_path", sync, p_get_config_file_path},
    {"get_config_folder_path", sync, p_get_config_folder_path},
    {"get_coordination_notice", sync, p_get_coordination_notice},
    {"get_default_clone_dir", sync, p_get_default_clone_dir},
    {"get_diff", async, p_get_diff},
    {"get_diff_tool_problem", async, p_get_diff_tool_problem},
    {"get_global_core_autocrlf", sync, p_get_global_core_autocrlf, FailureForm::text, none, local},
    {"get_global_core_editor", sync, p_get_global_core_editor, FailureForm::text, none, local},
    {"get_global_credential_helper", sync, p_get_global_credential_helper, FailureForm::text, none, local},
    {"get_global_default_branch", sync, p_get_global_default_branch, FailureForm::text, none, local},
    {"get_global_diff_tool", sync, p_get_global_diff_tool, FailureForm::text, none, local},
    {"get_global_diff_tool_path", sync, p_get_global_diff_tool_path, FailureForm::text, none, local},
    {"get_global_fetch_prune", sync, p_get_global_fetch_prune, FailureForm::text, none, local},
    {"get_global_file_mode", sync, p_get_global_file_mode, FailureForm::text, none, local},
    {"get_global_gpg_program", sync, p_get_global_gpg_program, FailureForm::text, none, local},
    {"get_global_gpg_program_path", sync, p_get_global_gpg_program_path, FailureForm::text, none, local},
    {"get_global_pull_autostash", sync, p_get_global_pull_autostash, FailureForm::text, none, local},
    {"get_global_pull_ff", sync, p_get_global_pull_ff, FailureForm::text, none, local},
    {"get_global_pull_rebase", sync, p_get_global_pull_rebase, FailureForm::text, none, local},
    {"get_global_push_auto_setup_remote", sync, p_get_global_push_auto_setup_remote, FailureForm::text, none, local},
    {"get_global_push_default", sync, p_get_global_push_default, FailureForm::text, none, local},
    {"get_global_submodule_recurse", sync, p_get_global_submodule_recurse, FailureForm::text, none, local},
    {"get_identity", sync, p_get_identity, FailureForm::text, none, local},
    {"get_identity_signing_context", async, p_get_identity_signing_context},
    {"get_linux_terminal_options", sync, p_get_linux_terminal_options, FailureForm::text, none, local},
    {"get_numstat", async, p_get_numstat},
    {"get_remotes", async, p_get_remotes},
    {"get_repo_diff_tool", sync, p_get_repo_diff_tool, FailureForm::text, none, local},
    {"get_repo_display_name", sync, p_get_repo_display_name, FailureForm::text, none, local},
    {"get_repo_open_locations", sync, p_get_repo_open_locations, FailureForm::text, none, local},
    {"get_repo_status", async, p_get_repo_status},
    {"get_settings", sync, p_get_settings},
    {"get_ssh_allowed_signer_status", sync, p_get_ssh_allowed_signer_status, FailureForm::text, none, local},
    {"get_startup_action", sync, p_get_startup_action},
    {"get_system_theme_hint", sync, p_get_system_theme_hint, FailureForm::text, none, local},
    {"get_tags", async, p_get_tags},
    {"get_theme_bundle", sync, p_get_theme_bundle},
    {"get_unread_config", sync, p_get_unread_config},
    {"grant_ai_consent", async, p_grant_ai_consent, FailureForm::ai_error, body_announces},
    {"import_patch_file", sync, p_import_patch_file, FailureForm::text, none, local},
    {"import_ssh_public_key", async, p_import_ssh_public_key},
    {"init_repo", sync, p_init_repo, FailureForm::text, none, local},
    {"is_updater_enabled", sync, p_is_updater_enabled},
    {"list_gpg_signing_keys", async, p_list_gpg_signing_keys},
    {"list_stash_untracked_paths", async, p_list_stash_untracked_paths},
    {"local_copy_repo", async, p_local_copy_repo, FailureForm::local_copy_error, none, remote, git},
    {"merge_abort", async, p_merge_abort},
    {"merge_branch", async, p_merge_branch, FailureForm::text, none, remote, git},
    {"open_clone_window", async, p_open_clone_window},
    {"open_external_diff", sync, p_open_external_diff, FailureForm::text, none, remote, tool},
    {"open_merge_tool", async, p_open_merge_tool, FailureForm::text, none, remote, tool},
    {"open_microsoft_store_update_page", async, p_open_microsoft_store_update_page},
    {"open_repo_in_new_window", sync, p_open_repo_in_new_window, FailureForm::text, none, local},
    {"open_repo_location", sync, p_open_repo_location, FailureForm::text, none, local},
    {"open_sub_window", async, p_open_sub_window},
    {"open_working_tree_diff", sync, p_open_working_tree_diff, FailureForm::text, none, remote, tool},
    {"path_is_nonempty_dir", sync, p_path_is_nonempty_dir, FailureForm::text, none, local},
    {"prune_remote", sync, p_prune_remote, FailureForm::text, none, remote, git},
    {"pull_branch", async, p_pull_branch, FailureForm::text, none, remote, git},
    {"pull_changes", async, p_pull_changes, FailureForm::text, none, remote, git},
    {"pull_with_strategy", async, p_pull_with_strategy, FailureForm::text, none, remote, git},
    {"push_changes", async, p_push_changes, FailureForm::text, none, remote, git},
    {"push_tag", async, p_push_tag, FailureForm::text, none, remote, git},
    {"rebase_abort", async, p_rebase_abort},
    {"rebase_continue", async, p_rebase_continue, FailureForm::text, none, remote, git},
    {"rebase_start", async, p_rebase_start, FailureForm::text, none, remote, git},
    {"regenerate_ai_conflict_regions", async, p_regenerate_ai_conflict_regions, FailureForm::ai_error, none, remote,
     ai},
    {"remove_remote", sync, p_remove_remote, FailureForm::text, none, local},
    {"remove_stale_index_lock", async, p_remove_stale_index_lock},
    {"rename_branch", sync, p_rename_branch, FailureForm::text, none, local},
    {"rename_remote", sync, p_rename_remote, FailureForm::text, none, local},
    {"reset", sync, p_reset, FailureForm::text, none, local},
    {"resolve_conflict_with_ai", async, p_resolve_conflict_with_ai, FailureForm::ai_error, none, remote, ai},
    {"revert_abort", async, p_revert_abort},
    {"revert_commit_start", async, p_revert_commit_start},
    {"revert_continue", async, p_revert_continue},
    {"save_ai_configuration", async, p_save_ai_configuration, FailureForm::ai_error, body_announces},
    {"set_ai_api_key", async, p_set_ai_api_key, FailureForm::ai_error, body_announces},
    {"set_ai_commit_context_limit_kib", sync, p_set_ai_commit_context_limit_kib, FailureForm::text, none, local},
    {"set_ai_commit_message_max_tokens", sync, p_set_ai_commit_message_max_tokens, FailureForm::text, none, local},
    {"set_ai_commit_message_prompt", sync, p_set_ai_commit_message_prompt, FailureForm::text, none, local},
    {"set_ai_conflict_context_limit_kib", sync, p_set_ai_conflict_context_limit_kib, FailureForm::text, none, local},
    {"set_ai_conflict_resolution_max_tokens", sync, p_set_ai_conflict_resolution_max_tokens, FailureForm::text, none,
     local},
    {"set_ai_conflict_resolution_prompt", sync, p_set_ai_conflict_resolution_prompt, FailureForm::text, none, local},
    {"set_ai_privacy_settings", sync, p_set_ai_privacy_settings, FailureForm::ai_error, none, local},
    {"set_ai_repository_policy", async, p_set_ai_repository_policy, FailureForm::ai_error},
    {"set_auto_check_for_updates_on_launch", sync, p_set_auto_check_for_updates_on_launch, FailureForm::text, none,
     local},
    {"set_auto_fetch_interval_minutes", sync, p_set_auto_fetch_interval_minutes, FailureForm::text, none, local},
    {"set_auto_install_updates", sync, p_set_auto_install_updates, FailureForm::text, none, local},
    {"set_avatar_provider", sync, p_set_avatar_provider, FailureForm::text, none, local},
    {"set_backend_mode", sync, p_set_backend_mode, FailureForm::text, none, local},
    {"set_branch_upstream", sync, p_set_branch_upstream, FailureForm::text, none, local},
    {"set_commit_date_mode", sync, p_set_commit_date_mode, FailureForm::text, none, local},
    {"set_commit_message_recommended_length", sync, p_set_commit_message_recommended_length, FailureForm::text, none,
     local},
    {"set_commit_primary_action", sync, p_set_commit_primary_action, FailureForm::text, none, local},
    {"set_confirm_revert", sync, p_set_confirm_revert, FailureForm::text, none, local},
    {"set_default_clone_dir", sync, p_set_default_clone_dir, FailureForm::text, none, local},
    {"set_enable_local_copy", sync, p_set_enable_local_copy, FailureForm::text, announced, local},
    {"set_error_toast_clear_delay_ms", sync, p_set_error_toast_clear_delay_ms, FailureForm::text, none, local},
    {"set_git_executable_path", sync, p_set_git_executable_path, FailureForm::text, none, local},
    {"set_global_core_autocrlf", sync, p_set_global_core_autocrlf, FailureForm::text, none, local},
    {"set_global_core_editor", sync, p_set_global_core_editor, FailureForm::text, none, local},
    {"set_global_credential_helper", sync, p_set_global_credential_helper, FailureForm::text, none, local},
    {"set_global_default_branch", sync, p_set_global_default_branch, FailureForm::text, none, local},
    {"set_global_diff_tool", sync, p_set_global_diff_tool, FailureForm::text, none, local},
    {"set_global_fetch_prune", sync, p_set_global_fetch_prune, FailureForm::text, none, local},
    {"set_global_file_mode", sync, p_set_global_file_mode, FailureForm::text, none, local},
    {"set_global_gpg_program", sync, p_set_global_gpg_program, FailureForm::text, none, local},
    {"set_global_pull_autostash", sync, p_set_global_pull_autostash, FailureForm::text, none, local},
    {"set_global_pull_ff", sync, p_set_global_pull_ff, FailureForm::text, none, local},
    {"set_global_pull_rebase", sync, p_set_global_pull_rebase, FailureForm::text, none, local},
    {"set_global_push_auto_setup_remote", sync, p_set_global_push_auto_setup_remote, FailureForm::text, none, local},
    {"set_global_push_default", sync, p_set_global_push_default, FailureForm::text, none, local},
    {"set_global_submodule_recurse", sync, p_set_global_submodule_recurse, FailureForm::text, none, local},
    {"set_gpg_keyserver_verification_enabled", sync, p_set_gpg_keyserver_verification_enabled, FailureForm::text, none,
     local},
    {"set_identity", sync, p_set_identity, FailureForm::text, none, local},
    {"set_linux_graphics_mode", sync, p_set_linux_graphics_mode, FailureForm::text, none, local},
    {"set_linux_terminal_custom_command", sync, p_set_linux_terminal_custom_command, FailureForm::text, none, local},
    {"set_linux_terminal_emulator", sync, p_set_linux_terminal_emulator, FailureForm::text, none, local},
    {"set_panel_layout", sync, p_set_panel_layout, FailureForm::text, none, local},
    {"set_persistent_error_toasts", sync, p_set_persistent_error_toasts, FailureForm::text, none, local},
    {"set_push_follow_tags", sync, p_set_push_follow_tags, FailureForm::text, none, local},
    {"set_remote_url", sync, p_set_remote_url, FailureForm::text, none, local},
    {"set_repo_open_behaviour", sync, p_set_repo_open_behaviour, FailureForm::text, announced, local},
    {"set_row_striping", sync, p_set_row_striping, FailureForm::text, none, local},
    {"set_show_result_log", sync, p_set_show_result_log, FailureForm::text, none, local},
    {"set_theme_mode", sync, p_set_theme_mode, FailureForm::text, announced, local},
    {"set_try_platform_first", sync, p_set_try_platform_first, FailureForm::text, none, local},
    {"set_ui_text_scale", sync, p_set_ui_text_scale, FailureForm::text, announced, local},
    {"set_update_endpoint", sync, p_set_update_endpoint, FailureForm::text, none, local},
    {"set_wrap_diff_lines", sync, p_set_wrap_diff_lines, FailureForm::text, none, local},
    {"show_window", sync, p_show_window},
    {"stage_all", async, p_stage_all},
    {"stage_files", async, p_stage_files},
    {"stage_hunk", sync, p_stage_hunk, FailureForm::text, none, local},
    {"start_commit_search", sync, p_start_commit_search, FailureForm::commit_search_failure},
    {"stash", async, p_stash},
    {"stash_apply", sync, p_stash_apply, FailureForm::text, none, local},
    {"stash_drop", sync, p_stash_drop, FailureForm::text, none, local},
    {"stash_list", async, p_stash_list},
    {"stash_pop", sync, p_stash_pop, FailureForm::text, none, local},
    {"submodule_apply_update", async, p_submodule_apply_update, FailureForm::text, none, remote, git},
    {"submodule_fetch", async, p_submodule_fetch, FailureForm::text, none, remote, git},
    {"submodule_init", async, p_submodule_init, FailureForm::text, none, remote, git},
    {"submodule_prepare_update", async, p_submodule_prepare_update, FailureForm::text, none, remote, git},
    {"submodule_pull", async, p_submodule_pull, FailureForm::text, none, remote, git},
    {"submodule_sync", async, p_submodule_sync},
    {"submodule_update", async, p_submodule_update, FailureForm::text, none, remote, git},
    {"switch_branch", async, p_switch_branch, FailureForm::text, none, remote, git},
    {"sync_recent_repositories", async, p_sync_recent_repositories},
    {"take_pending_clone_window_options", sync, p_take_pending_clone_window_options},
    {"test_ai_connection", async, p_test_ai_connection, FailureForm::ai_error, body_announces, remote, ai},
    {"test_ai_connection_draft", async, p_test_ai_connection_draft, FailureForm::ai_error, none, remote, ai},
    {"undo_ai_conflict_batch", async, p_undo_ai_conflict_batch, FailureForm::ai_error},
    {"undo_ai_conflict_proposal", async, p_undo_ai_conflict_proposal, FailureForm::ai_error},
    {"unstage_all", async, p_unstage_all},
    {"unstage_file", async, p_unstage_file},
    {"unstage_files", async, p_unstage_files},
    {"unstage_hunk", sync, p_unstage_hunk, FailureForm::text, none, local},
    {"unwatch_repo", sync, p_unwatch_repo, FailureForm::text, none, local},
    {"validate_repo_path", sync, p_validate_repo_path, FailureForm::text, none, local},
    {"verify_commits", async, p_verify_commits},
    {"watch_repo", sync, p_watch_repo, FailureForm::text, none, local},
}};

}  // namespace

// Gives a view of the whole table without copying it. The array has static storage, so the span
// and the entries it shows stay valid for the life of the program. Callers see the entries in name
// order.
std::span<const CommandSpec> command_table() { return commands; }

// Returns the entry for exactly this name, or null. Case counts and a prefix is not enough:
// "stage" lands on "stage_all", which is not equal, so the answer is null. An empty name lands on
// the first entry and is refused in the same way. Callers must check for null before using the
// result.
const CommandSpec* find_command_spec(std::string_view name) {
  // Needs the array sorted by name, byte by byte; an entry put in the wrong place compiles but may
  // never be found. An underscore sorts before a small letter, so
  // "discover_ai_model_details_draft" comes before "discover_ai_models". With 228 entries, a
  // lookup takes at most eight comparisons here.
  auto found = std::lower_bound(commands.begin(), commands.end(), name,
                                [](const CommandSpec& entry, std::string_view key) { return entry.name < key; });
  // lower_bound gives the first name that is not less than the key, which need not be equal to it.
  // The test for the end must come first, since a key after "watch_repo", such as "zoom", leaves
  // nothing to read.
  if (found == commands.end() || found->name != name) return nullptr;
  // The address points into the constant table, so the caller does not own it, must not free it,
  // and may keep it as long as the program runs.
  return &*found;
}

}  // namespace pelmor
