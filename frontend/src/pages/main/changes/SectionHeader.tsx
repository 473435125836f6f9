import type { ReactNode } from "react";
import { useLayoutMeasure } from "./use-layout-measure";

/**
 * A section's header row: the title, then the actions. When the actions do not fit beside the
 * title (a narrow centre, a large text scale) they wrap below it, and the header says so, so that
 * the list can give it two rows.
 */
export function SectionHeader(props: { children: ReactNode; onWrapChange(wrapped: boolean): void }) {
  const header = useLayoutMeasure<HTMLDivElement>((element) => {
    const [title, actions] = [...element.children];
    props.onWrapChange(
      title instanceof HTMLElement && actions instanceof HTMLElement && actions.offsetTop > title.offsetTop,
    );
  });
  return (
    <div ref={header} className="staging__section-header">
      {props.children}
    </div>
  );
}
