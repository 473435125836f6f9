import type { ReactNode } from "react";

export interface ActionButtonProps {
  icon: ReactNode;
  label: string;
  badge?: number | null;
  disabled?: boolean;
  loading?: boolean;
  tooltip?: string;
  className?: string;
  onClick?: () => void;
  ariaHasPopup?: boolean;
  ariaExpanded?: boolean;
  buttonRef?: React.Ref<HTMLButtonElement>;
}

/** One sync or change button: icon, label and badge; a spinner instead of both while it runs. */
export function ActionButton(props: ActionButtonProps) {
  const { icon, label, badge, disabled, loading, tooltip, className, onClick } = props;
  const classes = ["titlebar__action-btn"];
  if (loading) classes.push("titlebar__action-btn--loading");
  if (disabled) classes.push("titlebar__action-btn--disabled");
  if (className) classes.push(className);
  return (
    <button
      ref={props.buttonRef}
      type="button"
      className={classes.join(" ")}
      title={tooltip ?? label}
      aria-label={label}
      aria-disabled={disabled || loading ? true : undefined}
      aria-haspopup={props.ariaHasPopup ? "menu" : undefined}
      aria-expanded={props.ariaHasPopup ? (props.ariaExpanded ?? false) : undefined}
      onClick={() => {
        if (disabled || loading) return;
        onClick?.();
      }}
    >
      {loading ? (
        <span className="titlebar__spinner" aria-hidden="true" />
      ) : (
        <span className="titlebar__icon" aria-hidden="true">
          {icon}
        </span>
      )}
      <span className="titlebar__action-label">{label}</span>
      {!loading && badge !== undefined && badge !== null && badge > 0 && (
        <span className="titlebar__badge">{badge}</span>
      )}
    </button>
  );
}
