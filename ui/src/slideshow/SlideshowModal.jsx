// The slideshow of the selected photos comes with its own page work; until then
// the dashboard's mount point renders nothing.
export function SlideshowModal() {
  return null
}
