import { beforeEach, describe, expect, it, vi } from "vitest";
import { Channel } from "../../shell";
import { installFakeBackend } from "../../shell/fake-backend";
import * as backend from "./index";

// Every command the layer wraps, as the back end names it.
const WRAPPED = `get_ai_configuration save_ai_configuration delete_ai_profile set_ai_api_key clear_ai_api_key
connect_openrouter test_ai_connection_draft test_ai_connection discover_ai_models_draft discover_ai_models
discover_ai_model_details_draft grant_ai_consent
set_ai_repository_policy get_ai_repository_policy set_ai_privacy_settings get_ai_commit_context_preview
generate_ai_commit_messages get_ai_writing_context_preview generate_ai_writing cancel_ai_operation
clear_ai_usage_history get_ai_usage_history get_ai_conflict_context_preview resolve_conflict_with_ai regenerate_ai_conflict_regions
apply_ai_conflict_proposal undo_ai_conflict_proposal undo_ai_conflict_batch get_ai_conflict_eligibility
connect_chatgpt disconnect_chatgpt acknowledge_chatgpt_plan get_repo_status get_repo_open_locations
open_repo_location get_numstat get_diff get_branches switch_branch create_branch delete_branch rename_branch
delete_tag create_tag push_tag delete_remote_tag delete_remote_branch get_commit_history verify_commits
start_commit_search continue_commit_search cancel_commit_search get_commit_markers get_commit_files
get_commit_details open_external_diff open_working_tree_diff check_patch_file import_patch_file
export_patch_file export_commit_patch_file get_repo_diff_tool get_global_gpg_program_path set_global_gpg_program
stage_files stage_all unstage_file unstage_files unstage_all stage_hunk unstage_hunk discard_file submodule_init
submodule_update submodule_sync submodule_fetch submodule_pull submodule_prepare_update submodule_apply_update
commit_changes get_commit_message_recovery fetch_remote pull_branch analyze_pull pull_with_strategy push_changes
set_branch_upstream stash list_stash_untracked_paths stash_list stash_apply stash_pop stash_drop merge_branch
merge_abort rebase_start rebase_continue rebase_abort cherry_pick_start cherry_pick_continue cherry_pick_abort
revert_commit_start revert_continue revert_abort reset conflict_accept_theirs conflict_accept_ours open_merge_tool
get_identity set_identity get_identity_signing_context import_ssh_public_key list_gpg_signing_keys
cancel_gpg_signing_keys get_ssh_allowed_signer_status add_ssh_signing_key_to_allowed_signers get_tags
get_remotes add_remote remove_remote rename_remote set_remote_url prune_remote get_settings set_backend_mode
set_show_result_log set_theme_mode set_panel_layout set_confirm_revert set_commit_primary_action
set_update_endpoint get_linux_terminal_options get_config_file_path get_config_folder_path get_build_version
get_app_update_channel check_for_app_update check_microsoft_store_update open_microsoft_store_update_page
download_and_install_app_update get_commit_hash get_global_diff_tool_path set_global_diff_tool fetch_avatar
validate_repo_path get_repo_display_name init_repo local_copy_repo clone_repo cancel_clone get_default_clone_dir
path_is_nonempty_dir detect_desktop_environment watch_repo
unwatch_repo open_sub_window get_startup_action get_coordination_notice sync_recent_repositories open_repo_in_new_window
open_clone_window take_pending_clone_window_options set_ui_text_scale set_wrap_diff_lines set_row_striping
set_enable_local_copy set_persistent_error_toasts set_error_toast_clear_delay_ms set_avatar_provider
set_try_platform_first set_default_clone_dir set_git_executable_path set_commit_date_mode
set_commit_message_recommended_length set_push_follow_tags set_auto_fetch_interval_minutes
set_auto_check_for_updates_on_launch set_auto_install_updates set_gpg_keyserver_verification_enabled
set_linux_graphics_mode set_linux_terminal_emulator set_linux_terminal_custom_command set_repo_open_behaviour
get_active_git_executable_path get_active_git_version get_global_diff_tool get_global_default_branch
get_global_file_mode get_global_pull_rebase get_global_pull_ff get_global_pull_autostash get_global_fetch_prune
get_global_submodule_recurse get_global_push_default get_global_push_auto_setup_remote get_global_core_editor
get_global_core_autocrlf get_global_credential_helper get_global_gpg_program set_global_default_branch
set_global_file_mode set_global_pull_rebase set_global_pull_ff set_global_pull_autostash set_global_fetch_prune
set_global_submodule_recurse set_global_push_default set_global_push_auto_setup_remote set_global_core_editor
set_global_core_autocrlf set_global_credential_helper`.split(/\s+/);

const camel = (command: string) => command.replace(/_([a-z])/g, (_match, letter: string) => letter.toUpperCase());
const wrappers = backend as unknown as Record<string, (...args: unknown[]) => Promise<unknown>>;

describe("the command wrappers", () => {
  let fake: ReturnType<typeof installFakeBackend>;
  beforeEach(() => {
    fake = installFakeBackend();
  });

  it("offer exactly one function per wrapped command, each posting the command it is named for", () => {
    const exported = Object.keys(backend).filter((name) => typeof wrappers[name] === "function");
    expect(exported.sort()).toEqual(WRAPPED.map(camel).sort());
    for (const command of WRAPPED) {
      void wrappers[camel(command)]();
      expect(fake.last().cmd).toBe(command);
    }
  });

  const progress = new Channel<backend.CommitProgressEvent>();
  const events = new Channel<backend.CommitSearchEvent>();
  const copyProgress = new Channel<backend.LocalCopyProgress>();
  const cloneProgress = new Channel<string>();
  const ref = (channel: { id: number }) => `__CHANNEL__:${channel.id}`;
  const push = { repoPath: "/r", setUpstream: true, forceWithLease: false, pushFollowTags: false };
  const search = { repoPath: "/r", query: "fix", sessionId: "s1", scope: "allRefs", topoOrder: true } as const;
  const copy = {
    source: "/a",
    destination: "/b",
    copyMode: "filesOnly",
    destinationMode: "dropOnTop",
  } as const;
  const preview = {
    repoPath: "/r",
    path: "sub",
    recursive: false,
    remote: "origin",
    branch: "main",
    currentCommit: null,
    indexCommit: "a1",
    parentHeadCommit: null,
    targetCommit: "b2",
    configurationToken: "t",
  };

  it.each<[string, () => Promise<unknown>, Record<string, unknown>]>([
    // Request records built from the parameters.
    ["a repository", () => backend.getRepoStatus("/r"), { request: { repoPath: "/r" } }],
    [
      "a file's diff",
      () => backend.getDiff("/r", "a b.txt", true),
      { request: { repoPath: "/r", filePath: "a b.txt", staged: true } },
    ],
    [
      "a hunk by index",
      () => backend.unstageHunk("/r", "f", 0),
      { request: { repoPath: "/r", filePath: "f", hunkIndex: 0 } },
    ],
    ["a stash by index", () => backend.stashPop("/r", 2), { request: { repoPath: "/r", stashIndex: 2 } }],
    [
      "a reset",
      () => backend.reset("/r", "HEAD~1", "hard"),
      { request: { repoPath: "/r", target: "HEAD~1", mode: "hard" } },
    ],
    ["an identity scope", () => backend.getIdentity("", "Global"), { request: { repoPath: "", scope: "Global" } }],
    [
      "a branch deleted without force",
      () => backend.deleteBranch("/r", "topic"),
      { request: { repoPath: "/r", branchName: "topic", force: false } },
    ],
    ["a fetch without a remote", () => backend.fetchRemote("/r"), { request: { repoPath: "/r" } }],
    [
      "a fetch from one remote",
      () => backend.fetchRemote("/r", "origin"),
      { request: { repoPath: "/r", remote: "origin" } },
    ],
    // Records passed through whole.
    [
      "a tag",
      () => backend.createTag({ repoPath: "/r", tagName: "v1", message: "m" }),
      { request: { repoPath: "/r", tagName: "v1", message: "m" } },
    ],
    ["a submodule preview handed back", () => backend.submoduleApplyUpdate(preview), { request: preview }],
    // Flat keys.
    ["a watch", () => backend.watchRepo("/r"), { repoPath: "/r" }],
    ["hashes to verify", () => backend.verifyCommits("/r", ["a", "b"]), { repoPath: "/r", hashes: ["a", "b"] }],
    ["a panel layout", () => backend.setPanelLayout(320, 480), { leftPaneWidth: 320, rightPaneWidth: 480 }],
    ["a backend mode", () => backend.setBackendMode("GitCliOnly"), { mode: "GitCliOnly" }],
    ["a new window", () => backend.openRepoInNewWindow("/r"), { path: "/r" }],
    ["a diff tool without a path", () => backend.setGlobalDiffTool("Meld"), { tool: "Meld", toolPath: null }],
    ["commands without arguments", () => backend.getSettings(), {}],
    // Channels beside the record, and skipHooks beside it unless it is a commit.
    [
      "a commit, skipHooks inside the record",
      () => backend.commitChanges("/r", "msg", false, true, progress),
      { request: { repoPath: "/r", message: "msg", amend: false, skipHooks: true }, onProgress: ref(progress) },
    ],
    [
      "a push, hooks run by default",
      () => backend.pushChanges(push, progress),
      { request: push, skipHooks: false, onProgress: ref(progress) },
    ],
    [
      "a tag push retried without hooks",
      () => backend.pushTag("/r", "origin", "v1", progress, true),
      { request: { repoPath: "/r", remote: "origin", tagName: "v1" }, skipHooks: true, onProgress: ref(progress) },
    ],
    [
      "a remote branch deletion",
      () => backend.deleteRemoteBranch("/r", "origin", "old", progress),
      { request: { repoPath: "/r", remote: "origin", branch: "old" }, skipHooks: false, onProgress: ref(progress) },
    ],
    [
      "a pull with a strategy",
      () => backend.pullWithStrategy("/r", "ff-only", progress),
      { request: { repoPath: "/r", strategy: "ff-only" }, skipHooks: false, onProgress: ref(progress) },
    ],
    [
      "a merge, its options spread after repoPath and branchName",
      () => backend.mergeBranch("/r", "topic", { noFf: true, message: "Merge" }, progress),
      {
        request: { repoPath: "/r", branchName: "topic", noFf: true, message: "Merge" },
        skipHooks: false,
        onProgress: ref(progress),
      },
    ],
    [
      "a branch switch",
      () => backend.switchBranch("/r", "main", progress),
      { request: { repoPath: "/r", branchName: "main" }, onProgress: ref(progress) },
    ],
    [
      "a rebase continued",
      () => backend.rebaseContinue("/r", progress),
      { request: { repoPath: "/r" }, onProgress: ref(progress) },
    ],
    ["a commit search", () => backend.startCommitSearch(search, events), { request: search, onEvent: ref(events) }],
    ["a local copy", () => backend.localCopyRepo(copy, copyProgress), { request: copy, onProgress: ref(copyProgress) }],
    [
      "a clone",
      () => backend.cloneRepo({ repoUrl: "file:///r.git", destination: "/d" }, cloneProgress),
      { request: { repoUrl: "file:///r.git", destination: "/d" }, onProgress: ref(cloneProgress) },
    ],
    ["a folder's emptiness", () => backend.pathIsNonemptyDir("/d"), { path: "/d" }],
    // Defaults the wrappers fill in.
    [
      "a commit context preview",
      () => backend.getAiCommitContextPreview("/r", 72),
      { repoPath: "/r", subjectLimit: 72, workflow: "Normal", existingMessage: "" },
    ],
    [
      "an AI conflict resolution",
      () => backend.resolveConflictWithAi("/r", "f"),
      { request: { repoPath: "/r", filePath: "f", operationId: "" } },
    ],
    [
      "regenerated conflict regions",
      () => backend.regenerateAiConflictRegions("p1", ["r1"]),
      { request: { proposalId: "p1", regionIds: ["r1"], operationId: "" } },
    ],
    ["the selected AI profile", () => backend.getAiConfiguration(), {}],
    ["one AI profile", () => backend.getAiConfiguration("p2"), { profileId: "p2" }],
    ["the selected profile's key", () => backend.clearAiApiKey(), {}],
    ["a new key for the selected profile", () => backend.setAiApiKey(" sk "), { apiKey: " sk " }],
    ["the usage history", () => backend.getAiUsageHistory(), {}],
    [
      "the clone window without options",
      () => backend.openCloneWindow(),
      { options: { operationMode: "clone", options: {} } },
    ],
    [
      "the copy window",
      () =>
        backend.openCloneWindow({
          operationMode: "copy",
          options: { source: "/a", destinationMode: "deleteExisting" },
        }),
      { options: { operationMode: "copy", options: { source: "/a", destinationMode: "deleteExisting" } } },
    ],
    [
      "a model's details for a draft profile",
      () =>
        backend.discoverAiModelDetailsDraft({ enabled: true } as backend.SaveAiConfigurationRequest, "vendor/model"),
      { request: { configuration: { enabled: true }, modelId: "vendor/model" } },
    ],
    [
      "the privacy settings",
      () => backend.setAiPrivacySettings(false, ["*.env"]),
      { request: { includeCommitHistory: false, globalExclusions: ["*.env"] } },
    ],
  ])("send %s as the command reads it", (_case, call, payload) => {
    void call();
    expect(fake.last().payload).toEqual(payload);
  });

  it("resolve with the reply and reject with the back end's error value unchanged", async () => {
    const status = backend.getRepoStatus("/r");
    fake.reply(fake.last(), { currentBranch: "main" });
    await expect(status).resolves.toEqual({ currentBranch: "main" });

    const copied = backend.localCopyRepo(copy, copyProgress);
    fake.fail(fake.last(), { code: "destinationExists", path: "/b" });
    await expect(copied).rejects.toEqual({ code: "destinationExists", path: "/b" });
  });

  it("make the update download's channel from the caller's handler and deliver its events in order", () => {
    const onEvent = vi.fn();
    void backend.downloadAndInstallAppUpdate(onEvent, "1.2.0");
    const { payload } = fake.last();
    expect(payload).toEqual({ expectedVersion: "1.2.0", onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/) });

    const id = Number(String(payload.onEvent).split(":")[1]);
    fake.send(id, { index: 1, message: { event: "Progress", data: { chunkLength: 10 } } });
    expect(onEvent).not.toHaveBeenCalled();
    fake.send(id, { index: 0, message: { event: "Started", data: { contentLength: 10 } } });
    expect(onEvent.mock.calls.map(([event]) => event.event)).toEqual(["Started", "Progress"]);

    void backend.downloadAndInstallAppUpdate(onEvent);
    expect(Object.keys(fake.last().payload)).toEqual(["onEvent"]);
  });
});
