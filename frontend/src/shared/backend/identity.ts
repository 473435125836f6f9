// The author identity and commit signing: name and e-mail per scope, SSH allowed signers, GPG keys.
import { invoke } from "../../shell";
import type {
  GitIdentity,
  GpgSigningKey,
  IdentityScope,
  IdentitySigningContext,
  IdentitySigningContextRequest,
  OperationResult,
  SetIdentityRequest,
  SshAllowedSignerStatus,
} from "./types";

export const getIdentity = (repoPath: string, scope: IdentityScope) =>
  invoke<GitIdentity>("get_identity", { request: { repoPath, scope } });

export const setIdentity = (request: SetIdentityRequest) => invoke<OperationResult>("set_identity", { request });

export const getIdentitySigningContext = (request: IdentitySigningContextRequest) =>
  invoke<IdentitySigningContext>("get_identity_signing_context", { request });

/** Reads and checks an SSH public-key file; resolves to its one-line public key. */
export const importSshPublicKey = (path: string) => invoke<string>("import_ssh_public_key", { path });

/** `requestId` names the listing for `cancelGpgSigningKeys`. */
export const listGpgSigningKeys = (repoPath: string, requestId: string) =>
  invoke<GpgSigningKey[]>("list_gpg_signing_keys", { request: { repoPath, requestId } });

export const cancelGpgSigningKeys = (requestId: string) => invoke<void>("cancel_gpg_signing_keys", { requestId });

export const getSshAllowedSignerStatus = (repoPath: string, scope: IdentityScope) =>
  invoke<SshAllowedSignerStatus>("get_ssh_allowed_signer_status", { request: { repoPath, scope } });

export const addSshSigningKeyToAllowedSigners = (repoPath: string, scope: IdentityScope) =>
  invoke<OperationResult>("add_ssh_signing_key_to_allowed_signers", { request: { repoPath, scope } });

export const getGlobalGpgProgram = () => invoke<string | null>("get_global_gpg_program");

export const getGlobalGpgProgramPath = () => invoke<string | null>("get_global_gpg_program_path");

/** An empty text clears the global setting. */
export const setGlobalGpgProgram = (gpgProgram: string) =>
  invoke<OperationResult>("set_global_gpg_program", { gpgProgram });
