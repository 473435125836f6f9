import type { GitIdentity, IdentityField, SetIdentityRequest } from "../../../shared/backend/types";

/** What the form holds per field: a text or a boolean to set, null to clear; an absent field is untouched. */
export type IdentityEdits = Partial<Record<IdentityField, string | boolean | null>>;

export type IdentityChange = Omit<SetIdentityRequest, "repoPath" | "scope">;

export const IDENTITY_FIELDS = [
  "name",
  "email",
  "commitSigningEnabled",
  "signingFormat",
  "signingKey",
  "sshKeyPath",
] as const satisfies readonly IdentityField[];

const TEXT_FIELDS = ["name", "email", "signingFormat", "signingKey", "sshKeyPath"] as const;

/**
 * The change that the edits make to the loaded identity: only what differs is sent, and a null or
 * blank edit names the field in `clearFields` (sent only when it names any).
 */
export function buildIdentityChange(edits: IdentityEdits, loaded: GitIdentity): IdentityChange {
  const change: IdentityChange = {};
  const clear: IdentityField[] = [];
  for (const field of TEXT_FIELDS) {
    if (!(field in edits)) continue;
    const edit = edits[field];
    if (edit === null || edit === undefined || (typeof edit === "string" && edit.trim() === "")) {
      clear.push(field);
    } else if (typeof edit === "string" && edit !== loaded[field]) {
      change[field] = edit;
    }
  }
  if ("commitSigningEnabled" in edits) {
    const edit = edits.commitSigningEnabled;
    if (edit === null || edit === undefined) clear.push("commitSigningEnabled");
    else if (typeof edit === "boolean" && edit !== loaded.commitSigningEnabled) change.commitSigningEnabled = edit;
  }
  if (clear.length > 0) change.clearFields = clear;
  return change;
}

export function isEmptyChange(change: IdentityChange): boolean {
  return Object.keys(change).length === 0;
}

/** Whether the change may leave an SSH key that the allowed signers do not know yet. */
export function changeTouchesSigning(change: IdentityChange): boolean {
  return (
    change.commitSigningEnabled === true ||
    change.signingKey !== undefined ||
    change.signingFormat !== undefined ||
    change.sshKeyPath !== undefined
  );
}

/** The value a field shows: its edit when there is one (null shows as nothing), else the loaded one. */
export function shownValue<F extends IdentityField>(
  field: F,
  edits: IdentityEdits,
  loaded: GitIdentity | null,
): GitIdentity[F] | string | boolean | null {
  if (field in edits) return edits[field] ?? null;
  return loaded?.[field] ?? null;
}

/** Every field set to null: the repository falls back to what it inherits. */
export function clearAllEdits(): IdentityEdits {
  return Object.fromEntries(IDENTITY_FIELDS.map((field) => [field, null])) as IdentityEdits;
}

export function hasAnyValue(identity: GitIdentity | null): boolean {
  return identity !== null && IDENTITY_FIELDS.some((field) => identity[field] !== null);
}
