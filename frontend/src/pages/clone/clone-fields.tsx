// The clone window's two kinds of control: a text field and a row of mutually exclusive buttons.

interface TextInputProps {
  id: string;
  value: string;
  placeholder: string;
  disabled: boolean;
  onChange: (value: string) => void;
}

export function TextInput({ id, value, placeholder, disabled, onChange }: TextInputProps) {
  return (
    <input
      id={id}
      className="clone-window__input"
      value={value}
      placeholder={placeholder}
      disabled={disabled}
      spellCheck={false}
      onChange={(event) => onChange(event.target.value)}
    />
  );
}

interface ChoiceButtonsProps<T extends string> {
  values: readonly T[];
  chosen: T;
  label: (value: T) => string;
  disabled: boolean;
  onChoose: (value: T) => void;
}

export function ChoiceButtons<T extends string>({ values, chosen, label, disabled, onChoose }: ChoiceButtonsProps<T>) {
  return (
    <div className="clone-window__choices">
      {values.map((value) => (
        <button
          key={value}
          type="button"
          aria-pressed={chosen === value}
          className={`clone-window__choice${chosen === value ? " clone-window__choice--active" : ""}`}
          disabled={disabled}
          onClick={() => onChoose(value)}
        >
          {label(value)}
        </button>
      ))}
    </div>
  );
}
