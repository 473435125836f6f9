import { useRef, type ReactNode } from "react";
import { useModal } from "./modal";

/** A modal dialog over a backdrop; Escape and a click on the backdrop cancel it. */
export function DialogFrame(props: {
  className?: string;
  titleId: string;
  title: ReactNode;
  onCancel(): void;
  style?: React.CSSProperties;
  children: ReactNode;
}) {
  const dialog = useRef<HTMLDivElement>(null);
  useModal(dialog, { onEscape: props.onCancel });
  return (
    <div className="dialog-backdrop" onClick={(event) => event.target === event.currentTarget && props.onCancel()}>
      <div
        ref={dialog}
        className={`dialog${props.className ? ` ${props.className}` : ""}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={props.titleId}
        style={props.style}
      >
        <h2 id={props.titleId}>{props.title}</h2>
        {props.children}
      </div>
    </div>
  );
}
