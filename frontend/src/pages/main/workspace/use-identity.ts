import { useEffect, useState } from "react";
import { fetchAvatar, getIdentity } from "../../../shared/backend";
import { readIdentityScope } from "../../../shared/stored-preferences";
import { identityAvatarEmail, identityDisplayName, type Identities } from "./identity-display";

/** The name and avatar of the identity the title bar shows for this repository. */
export function useIdentity(repoPath: string | null, settingsRevision: number) {
  const [identities, setIdentities] = useState<Identities>({ local: null, global: null });
  const [scope] = useState(readIdentityScope);
  const [avatarUrl, setAvatarUrl] = useState<string | null>(null);

  useEffect(() => {
    if (!repoPath) return;
    let live = true;
    const read = (which: "Local" | "Global") => getIdentity(repoPath, which).catch(() => null);
    void Promise.all([read("Local"), read("Global")]).then(([local, global]) => {
      if (live) setIdentities({ local, global });
    });
    return () => {
      live = false;
    };
  }, [repoPath, settingsRevision]);

  const email = identityAvatarEmail(identities, scope);
  useEffect(() => {
    if (!repoPath || !email) {
      setAvatarUrl(null);
      return;
    }
    let live = true;
    fetchAvatar(email, repoPath).then(
      (url) => live && setAvatarUrl(url ?? null),
      () => live && setAvatarUrl(null),
    );
    return () => {
      live = false;
    };
  }, [repoPath, email, scope, settingsRevision]);

  return { identities, scope, name: identityDisplayName(identities, scope), avatarUrl };
}
