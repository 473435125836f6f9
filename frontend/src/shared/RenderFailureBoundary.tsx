import { Component, type ReactNode } from "react";
import "./render-failure.css";

interface Props {
  /** Text shown above the error message, for example where the details are kept. */
  preamble?: string;
  children: ReactNode;
}

/** Replaces the page with the error message when rendering it fails. */
export class RenderFailureBoundary extends Component<Props, { error: Error | null }> {
  state = { error: null as Error | null };

  static getDerivedStateFromError(error: Error) {
    return { error };
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    const text = this.props.preamble ? `${this.props.preamble}\n\n${error.message}` : error.message;
    return <pre className="render-failure">{text}</pre>;
  }
}
