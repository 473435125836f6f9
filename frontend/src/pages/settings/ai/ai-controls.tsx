// Controls only the AI tab uses: secret fields, text areas and the limit fields.
import type { TFunction } from "i18next";
import type { ReactNode } from "react";
import { Info, usePlaceholder } from "../controls";

/**
 * A row's note, and, while the launch environment decides the row's field, the note that says so:
 * Save keeps that field as the environment has it and stores the rest.
 */
export function managedNote(t: TFunction<"settings">, managed: boolean, note?: ReactNode): ReactNode {
  if (!managed) return note;
  return (
    <>
      {note}
      <Info>{t("notes.aiEnvironmentManaged")}</Info>
    </>
  );
}

interface SecretFieldProps {
  label: string;
  value: string;
  placeholder?: string;
  readOnly?: boolean;
  onChange(value: string): void;
}

/** A credential field: masked, never completed, suggested or spell-checked by the web engine. */
export function SecretField({ label, value, placeholder, readOnly, onChange }: SecretFieldProps) {
  if (usePlaceholder()) return null;
  return (
    <input
      type="password"
      className="settings-window__input"
      aria-label={label}
      value={value}
      placeholder={placeholder ?? label}
      readOnly={readOnly}
      autoComplete="off"
      autoCorrect="off"
      autoCapitalize="off"
      spellCheck={false}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}

interface TextAreaProps {
  label: string;
  value: string;
  rows: number;
  placeholder?: string;
  disabled?: boolean;
  onChange(value: string): void;
}

export function TextArea({ label, value, rows, placeholder, disabled, onChange }: TextAreaProps) {
  if (usePlaceholder()) return null;
  return (
    <textarea
      className="settings-window__textarea"
      aria-label={label}
      value={value}
      rows={rows}
      placeholder={placeholder}
      disabled={disabled}
      spellCheck={false}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}

interface NumberFieldProps {
  label: string;
  value: string;
  disabled?: boolean;
  onChange(value: string): void;
  onBlur(): void;
}

/**
 * A whole number typed as text: a number input would hide typed letters from the page instead of
 * letting it remove them.
 */
export function NumberField({ label, value, disabled, onChange, onBlur }: NumberFieldProps) {
  if (usePlaceholder()) return null;
  return (
    <input
      type="text"
      inputMode="numeric"
      className="settings-window__input"
      aria-label={label}
      value={value}
      disabled={disabled}
      onChange={(event) => onChange(event.target.value)}
      onBlur={onBlur}
    />
  );
}
