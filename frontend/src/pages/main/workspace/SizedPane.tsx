import { useLayoutEffect, useRef, type ReactNode } from "react";

/** A side pane of a given width; the width goes through the CSSOM, which the page's policy allows. */
export function SizedPane({ className, width, children }: { className: string; width: number; children?: ReactNode }) {
  const ref = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    ref.current?.style.setProperty("width", `${width}px`);
  }, [width]);
  return (
    <aside ref={ref} className={className}>
      {children}
    </aside>
  );
}
