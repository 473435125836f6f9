import type { GitIdentity } from "../../../shared/backend/types";

export interface Identities {
  local: GitIdentity | null;
  global: GitIdentity | null;
}

/** The name the title bar shows: the chosen scope's, the global one behind a local scope, else "?". */
export function identityDisplayName(identities: Identities, scope: "local" | "global"): string {
  const chosen = scope === "global" ? identities.global : identities.local;
  const fallback = scope === "local" ? identities.global?.name : null;
  return chosen?.name || fallback || "?";
}

/** The e-mail whose avatar is shown: the chosen scope's, the global one when the local has none. */
export function identityAvatarEmail(identities: Identities, scope: "local" | "global"): string | null {
  if (scope === "global") return identities.global?.email || null;
  return identities.local?.email || identities.global?.email || null;
}
