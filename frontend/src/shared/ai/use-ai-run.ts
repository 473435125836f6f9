import { useCallback, useEffect, useRef, useState } from "react";
import { cancelAiOperation } from "../backend/ai";
import { listen } from "../../shell";
import { makeOperationId, type AiOperationPrefix } from "./operation-id";
import { stageFor, type AiStage } from "./progress";

export interface AiRun {
  running: boolean;
  stage: AiStage;
  /** Whole seconds since the run started. */
  seconds: number;
  /** The held operation id, or null. */
  operationId: () => string | null;
  /** Starts a run with a fresh id and returns its number; a later start or a cancel outdates it. */
  begin: (prefix: AiOperationPrefix) => { id: string; run: number };
  /** True while `run` is the latest run and has not been cancelled. */
  isCurrent: (run: number) => boolean;
  /** Ends the run: the id is forgotten, the counter stops. */
  end: () => void;
  /** Outdates the run, ends it, and asks the back end to stop it (a failure is ignored). */
  cancel: () => void;
}

/**
 * One AI run at a time, with its stage from "ai-operation-progress" (payloads of other runs are
 * ignored) and a seconds counter. Going away cancels a run that still holds its id.
 */
export function useAiRun(): AiRun {
  const [running, setRunning] = useState(false);
  const [stage, setStage] = useState<AiStage>("collectingContext");
  const [seconds, setSeconds] = useState(0);
  const held = useRef<string | null>(null);
  const counter = useRef(0);
  const startedAt = useRef(0);

  useEffect(
    () =>
      listen("ai-operation-progress", (event) => {
        const next = stageFor(event.payload, held.current);
        if (next !== null) setStage(next);
      }),
    [],
  );
  useEffect(
    () => () => {
      const id = held.current;
      held.current = null;
      counter.current += 1;
      if (id) cancelAiOperation(id).catch(() => undefined);
    },
    [],
  );
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => setSeconds(Math.floor((Date.now() - startedAt.current) / 1000)), 1000);
    return () => clearInterval(timer);
  }, [running]);

  const begin = useCallback((prefix: AiOperationPrefix) => {
    counter.current += 1;
    const id = makeOperationId(prefix);
    held.current = id;
    startedAt.current = Date.now();
    setStage("collectingContext");
    setSeconds(0);
    setRunning(true);
    return { id, run: counter.current };
  }, []);
  const end = useCallback(() => {
    held.current = null;
    setRunning(false);
  }, []);
  const cancel = useCallback(() => {
    counter.current += 1;
    const id = held.current;
    held.current = null;
    setRunning(false);
    if (id) cancelAiOperation(id).catch(() => undefined);
  }, []);
  const isCurrent = useCallback((run: number) => run === counter.current, []);
  const operationId = useCallback(() => held.current, []);

  return { running, stage, seconds, operationId, begin, isCurrent, end, cancel };
}
