import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";

/**
 * A section's header row: the title, then the actions. When the actions do not fit beside the
 * title (a narrow centre, a large text scale) they wrap below it, and the header says so, so that
 * the list can give it two rows.
 */
export function SectionHeader(props: { children: ReactNode; onWrapChange(wrapped: boolean): void }) {
  const header = useRef<HTMLDivElement>(null);
  const onWrapChange = useRef(props.onWrapChange);
  onWrapChange.current = props.onWrapChange;
  const [observer, setObserver] = useState<ResizeObserver | null>(null);

  const measure = () => {
    const [title, actions] = header.current ? [...header.current.children] : [];
    onWrapChange.current(
      title instanceof HTMLElement && actions instanceof HTMLElement && actions.offsetTop > title.offsetTop,
    );
  };
  const measureRef = useRef(measure);
  measureRef.current = measure;

  useEffect(() => {
    if (typeof ResizeObserver === "undefined") return;
    const created = new ResizeObserver(() => measureRef.current());
    setObserver(created);
    return () => created.disconnect();
  }, []);

  // The header's width follows the list, its children's widths the text scale; children come and
  // go with the section's count, so they are observed again after every render.
  useLayoutEffect(() => {
    measure();
    if (!observer || !header.current) return;
    observer.observe(header.current);
    for (const child of header.current.children) observer.observe(child);
  });

  return (
    <div ref={header} className="staging__section-header">
      {props.children}
    </div>
  );
}
