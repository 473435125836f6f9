// The building blocks of the settings tabs. While the page loads, the same rows render with bars in
// place of their controls, so the placeholder mirrors the tab that will appear.
import { createContext, useContext, useId, type ReactNode } from "react";

export const PlaceholderContext = createContext(false);

export const usePlaceholder = () => useContext(PlaceholderContext);

function Bar({ kind }: { kind: "control" | "switch" | "slider" }) {
  return <div className={`settings-window__skeleton settings-window__skeleton--${kind}`} aria-hidden="true" />;
}

export function Section({ title, note, children }: { title: string; note?: string; children: ReactNode }) {
  return (
    <section className="settings-window__section">
      <h2 className="settings-window__section-title">{title}</h2>
      {note && <div className="settings-window__info">{note}</div>}
      {children}
    </section>
  );
}

interface RowProps {
  label?: string;
  configKey?: string;
  note?: ReactNode;
  children: ReactNode;
}

export function Row({ label, configKey, note, children }: RowProps) {
  return (
    <div className="settings-window__row">
      {label !== undefined && (
        <div className="settings-window__label">
          {label}
          {configKey && <code className="settings-window__git-config-key">{configKey}</code>}
        </div>
      )}
      <div className="settings-window__control">{children}</div>
      {note && <div className="settings-window__note">{note}</div>}
    </div>
  );
}

export function Warning({ children }: { children: ReactNode }) {
  return <div className="settings-window__warning">{children}</div>;
}

export function Info({ children }: { children: ReactNode }) {
  return <div className="settings-window__info">{children}</div>;
}

export interface Choice {
  value: string;
  text: string;
  disabled?: boolean;
}

interface SelectProps {
  label: string;
  value: string;
  choices: readonly Choice[];
  disabled?: boolean;
  onChange(value: string): void;
}

export function Select({ label, value, choices, disabled, onChange }: SelectProps) {
  if (usePlaceholder()) return <Bar kind="control" />;
  return (
    <select
      className="settings-window__select"
      aria-label={label}
      value={value}
      disabled={disabled}
      onChange={(event) => onChange(event.target.value)}
    >
      {choices.map((choice) => (
        <option key={choice.value} value={choice.value} disabled={choice.disabled}>
          {choice.text}
        </option>
      ))}
    </select>
  );
}

interface SwitchProps {
  label: string;
  checked: boolean;
  disabled?: boolean;
  onChange(checked: boolean): void;
}

export function Switch({ label, checked, disabled = false, onChange }: SwitchProps) {
  const id = useId();
  if (usePlaceholder()) return <Bar kind="switch" />;
  return (
    <label className={`settings-window__switch${disabled ? " settings-window__switch--disabled" : ""}`} htmlFor={id}>
      <input
        id={id}
        type="checkbox"
        role="switch"
        className="settings-window__switch-input"
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
      />
      <span className="settings-window__switch-track" aria-hidden="true">
        <span className="settings-window__switch-knob" />
      </span>
      <span className="settings-window__switch-label">{label}</span>
    </label>
  );
}

interface TextFieldProps {
  label: string;
  value: string;
  placeholder?: string;
  disabled?: boolean;
  readOnly?: boolean;
  inputMode?: "numeric" | "url" | "decimal";
  onChange(value: string): void;
  onBlur?(): void;
}

export function TextField({
  label,
  value,
  placeholder,
  disabled,
  readOnly,
  inputMode,
  onChange,
  onBlur,
}: TextFieldProps) {
  if (usePlaceholder()) return <Bar kind="control" />;
  return (
    <input
      type="text"
      className="settings-window__input"
      aria-label={label}
      value={value}
      placeholder={placeholder}
      disabled={disabled}
      readOnly={readOnly}
      inputMode={inputMode}
      spellCheck={false}
      onChange={(event) => onChange(event.target.value)}
      onBlur={onBlur}
    />
  );
}

interface NumberFieldProps {
  label: string;
  value: string;
  min: number;
  step: number;
  disabled?: boolean;
  onChange(value: string): void;
  onBlur(): void;
}

/**
 * A whole-number field with its minimum and step. Its value stays the text the page keeps: text
 * the input cannot read as a number reaches the page as nothing, and the page then keeps the text
 * it had, so typed letters leave the field as it was.
 */
export function NumberField({ label, value, min, step, disabled, onChange, onBlur }: NumberFieldProps) {
  if (usePlaceholder()) return <Bar kind="control" />;
  return (
    <input
      type="number"
      className="settings-window__input"
      aria-label={label}
      value={value}
      min={min}
      step={step}
      inputMode="numeric"
      disabled={disabled}
      onChange={(event) => {
        if (!event.target.validity.badInput) onChange(event.target.value);
      }}
      onBlur={onBlur}
    />
  );
}

export function Button({
  children,
  disabled,
  onClick,
  title,
}: {
  children: ReactNode;
  disabled?: boolean;
  onClick(): void;
  title?: string;
}) {
  if (usePlaceholder()) return <Bar kind="control" />;
  return (
    <button
      type="button"
      className="settings-window__button"
      disabled={disabled}
      title={title}
      aria-label={title}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

interface SliderProps {
  label: string;
  position: number;
  positions: number;
  shown: string;
  onChange(position: number): void;
}

export function Slider({ label, position, positions, shown, onChange }: SliderProps) {
  if (usePlaceholder())
    return (
      <>
        <Bar kind="slider" />
        <Bar kind="slider" />
      </>
    );
  return (
    <div className="settings-window__slider">
      <input
        type="range"
        aria-label={label}
        min={0}
        max={positions - 1}
        step={1}
        value={position}
        onChange={(event) => onChange(Number(event.target.value))}
      />
      <span className="settings-window__slider-value">{shown}</span>
    </div>
  );
}
