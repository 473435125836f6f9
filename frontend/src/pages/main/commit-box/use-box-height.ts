import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
  type RefObject,
} from "react";
import { formatRatio, readRatio, storageKeys } from "../../../shared/stored-preferences";
import { removeStorage, writeStorage } from "../../../shared/storage";
import { clampBoxHeight } from "./commit-message";

/** The commit box's height: natural until the user drags it, then kept as a share of its parent. */
export function useBoxHeight(box: RefObject<HTMLElement | null>) {
  const [height, setHeight] = useState<number | null>(null);
  const drag = useRef<{ startY: number; startHeight: number; parentHeight: number } | null>(null);

  const parentHeight = useCallback(() => box.current?.parentElement?.clientHeight ?? 0, [box]);

  useEffect(() => {
    const apply = () => {
      const ratio = readRatio(storageKeys.commitBoxRatio);
      if (ratio === null) return;
      const parent = parentHeight();
      setHeight(clampBoxHeight(parent * ratio, parent));
    };
    apply();
    window.addEventListener("resize", apply);
    const parent = box.current?.parentElement;
    const observer = parent && typeof ResizeObserver !== "undefined" ? new ResizeObserver(apply) : null;
    if (parent) observer?.observe(parent);
    return () => {
      window.removeEventListener("resize", apply);
      observer?.disconnect();
    };
  }, [box, parentHeight]);

  const onPointerDown = (event: ReactPointerEvent) => {
    event.preventDefault();
    const startHeight = box.current?.getBoundingClientRect().height ?? 0;
    drag.current = { startY: event.clientY, startHeight, parentHeight: parentHeight() };
    const previousCursor = document.body.style.cursor;
    const previousSelect = document.body.style.userSelect;
    document.body.style.cursor = "row-resize";
    document.body.style.userSelect = "none";
    let latest = startHeight;
    const move = (moveEvent: PointerEvent) => {
      const start = drag.current;
      if (!start) return;
      latest = clampBoxHeight(start.startHeight + start.startY - moveEvent.clientY, start.parentHeight);
      setHeight(latest);
    };
    const up = () => {
      const start = drag.current;
      drag.current = null;
      document.body.style.cursor = previousCursor;
      document.body.style.userSelect = previousSelect;
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      const ratio = start && start.parentHeight > 0 ? latest / start.parentHeight : 0;
      if (ratio > 0 && ratio < 1) writeStorage(storageKeys.commitBoxRatio, formatRatio(ratio));
      else removeStorage(storageKeys.commitBoxRatio);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return { height, onPointerDown };
}
