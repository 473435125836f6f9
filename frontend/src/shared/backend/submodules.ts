// Submodules of a repository. Updating one to its remote is two steps: the preview, then applying
// it with the preview handed back.
import { invoke } from "../../shell";
import type { OperationResult, SubmoduleActionRequest, SubmoduleApplyRequest, SubmoduleRemotePreview } from "./types";

export const submoduleInit = (request: SubmoduleActionRequest) =>
  invoke<OperationResult>("submodule_init", { request });

export const submoduleUpdate = (request: SubmoduleActionRequest) =>
  invoke<OperationResult>("submodule_update", { request });

export const submoduleSync = (request: SubmoduleActionRequest) =>
  invoke<OperationResult>("submodule_sync", { request });

export const submoduleFetch = (request: SubmoduleActionRequest) =>
  invoke<OperationResult>("submodule_fetch", { request });

export const submodulePull = (request: SubmoduleActionRequest) =>
  invoke<OperationResult>("submodule_pull", { request });

export const submodulePrepareUpdate = (request: SubmoduleActionRequest) =>
  invoke<SubmoduleRemotePreview>("submodule_prepare_update", { request });

export const submoduleApplyUpdate = (request: SubmoduleApplyRequest) =>
  invoke<OperationResult>("submodule_apply_update", { request });
