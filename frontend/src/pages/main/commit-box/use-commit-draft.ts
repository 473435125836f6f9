import { useCallback, useEffect, useRef, useState } from "react";
import { getCommitMessageRecovery } from "../../../shared/backend";
import { commitDraftKey, readCommitDraft, writeCommitDraft } from "../../../shared/stored-preferences";
import { removeStorage } from "../../../shared/storage";
import { mergeMessageParts, splitMessage, type MessageParts } from "./commit-message";

export type RecoveryFetch = typeof getCommitMessageRecovery;

export interface DraftInputs {
  repoPath: string | null;
  mergeInProgress: boolean;
  mergeMessage: string | null;
  /** The message of the commit HEAD points at, or empty. */
  headMessage: string;
  amend: boolean;
  fetchRecovery?: RecoveryFetch;
}

/**
 * Subject and body of the commit box: loaded from the merge message, the repository's draft, or
 * empty with an offer to restore an interrupted commit's message; written back as a draft.
 */
export function useCommitDraft(inputs: DraftInputs) {
  const { repoPath, mergeInProgress, mergeMessage, headMessage, amend } = inputs;
  // The fields remember the repository they were loaded for: right after a switch they still hold
  // the previous repository's text, which must not become the new repository's draft.
  // `edited`: the fields changed since they were loaded, so they are the user's to keep as a draft.
  const [state, setState] = useState<MessageParts & { owner: string | null; edited: boolean }>({
    subject: "",
    body: "",
    owner: null,
    edited: false,
  });
  const [loaded, setLoaded] = useState(false);
  const [recovered, setRecovered] = useState<string | null>(null);
  const fetchRef = useRef(inputs.fetchRecovery ?? getCommitMessageRecovery);
  fetchRef.current = inputs.fetchRecovery ?? getCommitMessageRecovery;

  useEffect(() => {
    let live = true;
    setLoaded(false);
    setRecovered(null);
    if (mergeInProgress && mergeMessage) {
      setState({ ...mergeMessageParts(mergeMessage), owner: repoPath, edited: false });
      setLoaded(true);
      return;
    }
    if (mergeInProgress) {
      setLoaded(true);
      return;
    }
    if (!repoPath) {
      setState({ subject: "", body: "", owner: null, edited: false });
      setLoaded(true);
      return;
    }
    const draft = readCommitDraft(repoPath);
    if (draft) {
      setState({ subject: draft.subject, body: draft.body, owner: repoPath, edited: false });
      setLoaded(true);
      return;
    }
    setState({ subject: "", body: "", owner: repoPath, edited: false });
    setLoaded(true);
    fetchRef.current(repoPath).then(
      (recovery) => {
        if (live && recovery && recovery.message !== headMessage) setRecovered(recovery.message);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [repoPath, mergeInProgress, mergeMessage, headMessage]);

  // The draft is written when the fields change while amend is off, and when amend goes off: the
  // box gives the user's own text back then, or keeps HEAD's message only where the user edited it.
  useEffect(() => {
    if (!repoPath || !loaded || mergeInProgress || amend || !state.edited || state.owner !== repoPath) return;
    writeCommitDraft(repoPath, { subject: state.subject, body: state.body, updatedAt: Date.now() });
  }, [repoPath, loaded, mergeInProgress, amend, state]);

  const setFields = useCallback(
    (fields: MessageParts) => setState((current) => ({ ...fields, owner: current.owner, edited: true })),
    [],
  );

  return {
    fields: { subject: state.subject, body: state.body },
    setFields,
    recovered,
    restoreRecovered: () => {
      if (recovered === null) return;
      setFields(splitMessage(recovered));
      setRecovered(null);
    },
    removeDraft: () => {
      if (repoPath) removeStorage(commitDraftKey(repoPath));
    },
  };
}
