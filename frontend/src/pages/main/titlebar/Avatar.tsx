import { generatedAvatarColourClass, generatedAvatarInitials } from "../../../shared/generated-avatar";

export function Avatar({
  name,
  url,
  active,
  onClick,
  label,
}: {
  name: string;
  url: string | null;
  active: boolean;
  onClick: () => void;
  label: string;
}) {
  return (
    <button
      type="button"
      className={`titlebar__avatar${active ? " titlebar__avatar--active" : ""}`}
      aria-pressed={active}
      aria-label={label}
      title={label}
      onClick={onClick}
    >
      {url ? (
        <img className="titlebar__avatar-image" src={url} alt="" />
      ) : (
        <span className={`generated-avatar ${generatedAvatarColourClass(name)}`}>{generatedAvatarInitials(name)}</span>
      )}
    </button>
  );
}
