export function ImageViewerWindow() {
  return <div className="image-viewer-window" />
}
