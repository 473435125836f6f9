import { useCallback, useEffect, useRef, useState } from "react";
import { avatarImageSource } from "../../../shared/avatar-image";
import { fetchAvatar, getIdentity, setIdentity } from "../../../shared/backend";
import type { GitIdentity, SetIdentityRequest } from "../../../shared/backend/types";
import { errorText } from "../../../shared/error-text";
import { readIdentityScope, storageKeys } from "../../../shared/stored-preferences";
import { writeStorage } from "../../../shared/storage";
import { identityAvatarEmail, identityDisplayName, type Identities } from "./identity-display";

export type PanelScope = "local" | "global";

/** One scope's identity as the workspace holds it, with what reads and writes it. */
export interface IdentitySource {
  identity: GitIdentity | null;
  loading: boolean;
  saving: boolean;
  error: string | null;
  /** Sends the change and reads the identity again; on failure reads it first, then rethrows. */
  save(change: Omit<SetIdentityRequest, "repoPath" | "scope">): Promise<void>;
  refresh(): Promise<void>;
}

interface SourceState {
  identity: GitIdentity | null;
  loading: boolean;
  saving: boolean;
  error: string | null;
}

const EMPTY: SourceState = { identity: null, loading: false, saving: false, error: null };

/**
 * The identity of one scope. The repository scope without a repository holds nothing; the global
 * one is read with an empty repository path then. Answers for an older repository or an older
 * read are dropped.
 */
function useIdentitySource(repoPath: string | null, scope: PanelScope, settingsRevision: number): IdentitySource {
  const [state, setState] = useState<SourceState>(EMPTY);
  const active = scope === "global" || repoPath !== null;
  const commandScope = scope === "global" ? "Global" : "Local";
  const path = repoPath ?? "";
  const loads = useRef(0);

  const load = useCallback(async () => {
    if (!active) return;
    const number = ++loads.current;
    setState((current) => ({ ...current, loading: true }));
    try {
      const identity = await getIdentity(path, commandScope);
      if (number === loads.current) setState((current) => ({ ...current, identity, loading: false }));
    } catch {
      // A failed read keeps what was shown; a scope never read stays "loading" in the panel.
      if (number === loads.current) setState((current) => ({ ...current, loading: false }));
    }
  }, [active, path, commandScope]);

  // The workspace is made afresh for every repository, so a reload never shows another one's identity.
  useEffect(() => {
    void load();
    return () => {
      loads.current += 1;
    };
  }, [load, settingsRevision]);

  const save = useCallback(
    async (change: Omit<SetIdentityRequest, "repoPath" | "scope">) => {
      if (!active) return;
      setState((current) => ({ ...current, saving: true, error: null }));
      try {
        await setIdentity({ repoPath: path, scope: commandScope, ...change });
      } catch (failure) {
        await load();
        setState((current) => ({ ...current, saving: false, error: errorText(failure) }));
        throw failure;
      }
      await load();
      setState((current) => ({ ...current, saving: false }));
    },
    [active, path, commandScope, load],
  );

  return { ...state, save, refresh: load };
}

/** Both scopes' identities, the scope the title bar and the panel follow, and the title bar's name and avatar. */
export function useIdentity(repoPath: string | null, settingsRevision: number) {
  const local = useIdentitySource(repoPath, "local", settingsRevision);
  const global = useIdentitySource(repoPath, "global", settingsRevision);
  const identities: Identities = { local: local.identity, global: global.identity };
  const [scope, setScopeState] = useState<PanelScope>(readIdentityScope);
  // The panel's first look at a repository without an identity of its own moves it to the global
  // scope once; later choices stand.
  const initialScopeDecided = useRef(false);
  const [avatarUrl, setAvatarUrl] = useState<string | null>(null);

  const setScope = useCallback((next: PanelScope) => {
    setScopeState(next);
    writeStorage(storageKeys.identityScope, next);
  }, []);

  const email = identityAvatarEmail(identities, scope);
  useEffect(() => {
    if (!repoPath || !email) {
      setAvatarUrl(null);
      return;
    }
    let live = true;
    fetchAvatar(email, repoPath).then(
      (reply) => live && setAvatarUrl(avatarImageSource(reply) ?? null),
      () => live && setAvatarUrl(null),
    );
    return () => {
      live = false;
    };
  }, [repoPath, email, scope, settingsRevision]);

  return {
    sources: { local, global },
    identities,
    scope,
    setScope,
    initialScopeDecided,
    name: identityDisplayName(identities, scope),
    avatarUrl,
  };
}

export type IdentityController = ReturnType<typeof useIdentity>;
