import { Component, type ErrorInfo, type ReactNode } from "react";
import "./render-failure.css";

interface Props {
  /** Text shown above the error message, for example where the details are kept. */
  preamble?: string;
  children: ReactNode;
  /** Told of the failure once, with the component stack, to keep it where it can be read later. */
  onRenderFailure?(error: Error, componentStack: string): void;
}

/** Replaces the page with the error message when rendering it fails. */
export class RenderFailureBoundary extends Component<Props, { error: Error | null }> {
  state = { error: null as Error | null };

  static getDerivedStateFromError(error: Error) {
    return { error };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    this.props.onRenderFailure?.(error, info.componentStack ?? "");
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    const text = this.props.preamble ? `${this.props.preamble}\n\n${error.message}` : error.message;
    return <pre className="render-failure">{text}</pre>;
  }
}
