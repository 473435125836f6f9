import { useState } from "react";
import { useTranslation } from "react-i18next";
import { DialogFrame } from "../../../shared/DialogFrame";
import { branchNameMessage, remoteNameMessage, tagNameMessage } from "./name-checks";

function Buttons(props: { confirm: string; enabled: boolean; onConfirm(): void; onCancel(): void }) {
  const { t } = useTranslation("common");
  return (
    <div className="dialog__buttons">
      <button type="button" onClick={props.onCancel}>
        {t("actions.cancel")}
      </button>
      <button type="button" className="dialog__primary" disabled={!props.enabled} onClick={props.onConfirm}>
        {props.confirm}
      </button>
    </div>
  );
}

function Field(props: {
  label: string;
  value: string;
  onChange(value: string): void;
  message?: string | null;
  placeholder?: string;
  autoFocus?: boolean;
  selectOnFocus?: boolean;
  onEnter?(): void;
}) {
  return (
    <label className="dialog__field">
      <span>{props.label}</span>
      <input
        type="text"
        value={props.value}
        placeholder={props.placeholder}
        autoFocus={props.autoFocus}
        onFocus={props.selectOnFocus ? (event) => event.target.select() : undefined}
        onChange={(event) => props.onChange(event.target.value)}
        onKeyDown={(event) => event.key === "Enter" && props.onEnter?.()}
        data-allow-native-context-menu="true"
      />
      {props.message && <span className="dialog__error">{props.message}</span>}
    </label>
  );
}

export function RenameBranchDialog(props: {
  oldName: string;
  localBranches: readonly string[];
  onConfirm(newName: string): void;
  onCancel(): void;
}) {
  const { t } = useTranslation();
  const [name, setName] = useState(props.oldName);
  const others = props.localBranches.filter((branch) => branch !== props.oldName);
  const message = branchNameMessage(name, others, t);
  const trimmed = name.trim();
  const enabled = trimmed !== "" && !message && trimmed !== props.oldName;
  const confirm = () => enabled && props.onConfirm(trimmed);
  return (
    <DialogFrame titleId="rename-branch-title" title={t("sidebar:renameBranch.title")} onCancel={props.onCancel}>
      <Field
        label={t("sidebar:renameBranch.branchName")}
        value={name}
        onChange={setName}
        message={message}
        autoFocus
        selectOnFocus
        onEnter={confirm}
      />
      <Buttons
        confirm={t("sidebar:renameBranch.rename")}
        enabled={enabled}
        onConfirm={confirm}
        onCancel={props.onCancel}
      />
    </DialogFrame>
  );
}

export function AddRemoteDialog(props: {
  remotes: readonly string[];
  onConfirm(name: string, url: string): void;
  onCancel(): void;
}) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [url, setUrl] = useState("");
  const message = remoteNameMessage(name, props.remotes, t);
  const enabled = name.trim() !== "" && url.trim() !== "" && !message;
  const confirm = () => enabled && props.onConfirm(name.trim(), url.trim());
  return (
    <DialogFrame titleId="add-remote-title" title={t("sidebar:addRemote.title")} onCancel={props.onCancel}>
      <Field
        label={t("sidebar:addRemote.name")}
        value={name}
        onChange={setName}
        message={message}
        placeholder={t("sidebar:addRemote.namePlaceholder")}
        autoFocus
        onEnter={confirm}
      />
      <Field
        label={t("sidebar:addRemote.url")}
        value={url}
        onChange={setUrl}
        placeholder={t("sidebar:addRemote.urlPlaceholder")}
        onEnter={confirm}
      />
      <Buttons confirm={t("sidebar:addRemote.title")} enabled={enabled} onConfirm={confirm} onCancel={props.onCancel} />
    </DialogFrame>
  );
}

/** The URL field starts from the URL as stored, so a masked form is never written back. */
export function EditRemoteDialog(props: {
  remote: { name: string; url: string };
  remotes: readonly string[];
  onConfirm(name: string, url: string): void;
  onCancel(): void;
}) {
  const { t } = useTranslation();
  const [name, setName] = useState(props.remote.name);
  const [url, setUrl] = useState(props.remote.url);
  const others = props.remotes.filter((remote) => remote !== props.remote.name);
  const message = remoteNameMessage(name, name.trim() === props.remote.name ? [] : others, t);
  const changed = name.trim() !== props.remote.name || url.trim() !== props.remote.url;
  const enabled = name.trim() !== "" && url.trim() !== "" && !message && changed;
  const confirm = () => enabled && props.onConfirm(name.trim(), url.trim());
  return (
    <DialogFrame titleId="edit-remote-title" title={t("sidebar:editRemote.title")} onCancel={props.onCancel}>
      <Field
        label={t("sidebar:editRemote.name")}
        value={name}
        onChange={setName}
        message={message}
        autoFocus
        onEnter={confirm}
      />
      <Field label={t("sidebar:editRemote.url")} value={url} onChange={setUrl} onEnter={confirm} />
      <Buttons confirm={t("common:actions.save")} enabled={enabled} onConfirm={confirm} onCancel={props.onCancel} />
    </DialogFrame>
  );
}

export function CreateTagDialog(props: {
  target: string | null;
  tags: readonly string[];
  onConfirm(name: string, message: string | null): void;
  onCancel(): void;
}) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [message, setMessage] = useState("");
  const error = tagNameMessage(name, props.tags, t);
  const enabled = name.trim() !== "" && !error;
  const confirm = () => enabled && props.onConfirm(name.trim(), message.trim() === "" ? null : message.trim());
  return (
    <DialogFrame
      className="create-tag-dialog"
      titleId="create-tag-title"
      title={t("sidebar:createTag.title")}
      onCancel={props.onCancel}
    >
      <Field
        label={t("sidebar:createTag.tagName")}
        value={name}
        onChange={setName}
        message={error}
        placeholder={t("sidebar:createTag.tagNamePlaceholder")}
        autoFocus
        onEnter={confirm}
      />
      <label className="dialog__field">
        <span>
          {t("sidebar:createTag.message")} {t("sidebar:createTag.messageHint")}
        </span>
        <textarea
          rows={3}
          value={message}
          placeholder={t("sidebar:createTag.messagePlaceholder")}
          onChange={(event) => setMessage(event.target.value)}
          data-allow-native-context-menu="true"
        />
      </label>
      <p className="dialog__note">
        {t("sidebar:createTag.tagging")} <code>{props.target ? props.target.slice(0, 7) : "HEAD"}</code>
      </p>
      <Buttons confirm={t("sidebar:createTag.title")} enabled={enabled} onConfirm={confirm} onCancel={props.onCancel} />
    </DialogFrame>
  );
}
