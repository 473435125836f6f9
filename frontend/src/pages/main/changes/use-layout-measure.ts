import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";

/**
 * Runs `measure` on the element after every render and whenever it or one of its children changes
 * size: for a row whose height depends on how its content wrapped. Children come and go and
 * change their text between renders, so they are observed again after each one.
 */
export function useLayoutMeasure<T extends HTMLElement>(measure: (element: T) => void): RefObject<T | null> {
  const element = useRef<T>(null);
  const measureRef = useRef(measure);
  measureRef.current = measure;
  const [observer, setObserver] = useState<ResizeObserver | null>(null);

  useEffect(() => {
    if (typeof ResizeObserver === "undefined") return;
    const created = new ResizeObserver(() => {
      if (element.current) measureRef.current(element.current);
    });
    setObserver(created);
    return () => created.disconnect();
  }, []);

  useLayoutEffect(() => {
    if (!element.current) return;
    measure(element.current);
    if (!observer) return;
    observer.observe(element.current);
    for (const child of element.current.children) observer.observe(child);
  });
  return element;
}
