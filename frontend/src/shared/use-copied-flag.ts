import { useCallback, useEffect, useRef, useState } from "react";

/** "Copied" for `ms` after each copy; a new copy starts the time again. */
export function useCopiedFlag(ms = 1200): { copied: boolean; markCopied: () => void; resetCopied: () => void } {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const markCopied = useCallback(() => {
    setCopied(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), ms);
  }, [ms]);
  const resetCopied = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setCopied(false);
  }, []);
  return { copied, markCopied, resetCopied };
}
