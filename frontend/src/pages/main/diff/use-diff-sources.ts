import { useEffect, useRef, useState } from "react";
import { getCommitFiles, getDiff } from "../../../shared/backend";
import type { CommitFileItem, FileDiff } from "../../../shared/backend/types";
import { errorText } from "../../../shared/error-text";

export type DiffFetch = typeof getDiff;
export type CommitFilesFetch = typeof getCommitFiles;

/** The selected file's diff; cleared and read again whenever a request input changes. */
export function useFileDiff(
  repoPath: string | null,
  filePath: string | null,
  staged: boolean,
  revision: unknown,
  fetch: DiffFetch = getDiff,
) {
  const [state, setState] = useState<{ diff: FileDiff | null; loading: boolean; error: string | null }>({
    diff: null,
    loading: false,
    error: null,
  });
  const fetchRef = useRef(fetch);
  fetchRef.current = fetch;
  useEffect(() => {
    if (!repoPath || !filePath) {
      setState({ diff: null, loading: false, error: null });
      return;
    }
    let live = true;
    setState({ diff: null, loading: true, error: null });
    fetchRef.current(repoPath, filePath, staged).then(
      (diff) => live && setState({ diff, loading: false, error: null }),
      (failure: unknown) => live && setState({ diff: null, loading: false, error: errorText(failure) }),
    );
    return () => {
      live = false;
    };
  }, [repoPath, filePath, staged, revision]);
  return state;
}

/** The files of the selected commit; a failed read keeps the previous list. */
export function useCommitFiles(
  repoPath: string | null,
  commitHash: string | null,
  fetch: CommitFilesFetch = getCommitFiles,
) {
  const [files, setFiles] = useState<CommitFileItem[]>([]);
  const [loading, setLoading] = useState(false);
  const requests = useRef(0);
  const fetchRef = useRef(fetch);
  fetchRef.current = fetch;
  useEffect(() => {
    const request = ++requests.current;
    if (!repoPath || !commitHash) {
      setFiles([]);
      setLoading(false);
      return;
    }
    setLoading(true);
    fetchRef.current(repoPath, commitHash).then(
      (list) => {
        if (request !== requests.current) return;
        setFiles(list);
        setLoading(false);
      },
      () => {
        if (request === requests.current) setLoading(false);
      },
    );
  }, [repoPath, commitHash]);
  return { files, loading };
}
