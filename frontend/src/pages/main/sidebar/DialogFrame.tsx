import { useEffect, type ReactNode } from "react";

/** A modal dialog over a backdrop; Escape and a click on the backdrop cancel it. */
export function DialogFrame(props: {
  className?: string;
  titleId: string;
  title: ReactNode;
  onCancel(): void;
  style?: React.CSSProperties;
  children: ReactNode;
}) {
  const { onCancel } = props;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onCancel();
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [onCancel]);
  return (
    <div className="dialog-backdrop" onClick={(event) => event.target === event.currentTarget && onCancel()}>
      <div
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
