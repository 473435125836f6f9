import { useEffect, useRef } from "react";
import type { CheckState } from "./file-tree";

export function TriStateCheckbox(props: { state: CheckState; label: string; disabled: boolean; onToggle(): void }) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (input.current) input.current.indeterminate = props.state === "indeterminate";
  }, [props.state]);
  return (
    <input
      ref={input}
      type="checkbox"
      aria-label={props.label}
      aria-checked={props.state === "indeterminate" ? "mixed" : props.state === "checked"}
      checked={props.state === "checked"}
      disabled={props.disabled}
      onChange={props.onToggle}
      onClick={(event) => event.stopPropagation()}
    />
  );
}
