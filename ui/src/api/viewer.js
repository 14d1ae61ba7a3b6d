// Client functions of the viewer and export commands. The main window's photo
// lists, the slideshow and Print Studio use them as well as the viewer page.
import { invoke } from './bridge.js'

export const viewerGetSession = () => invoke('viewer_get_session')

export const viewerListFolderImages = (path) => invoke('viewer_list_folder_images', { path })

export const viewerDisplaySrc = (path) => invoke('viewer_display_src', { path })

export const exportImage = (inputPath, config, dialogTitle) =>
  invoke('export_image', { inputPath, config, dialogTitle })

// `sizes` null asks for the command's default set.
export const exportIco = (inputPath, sizes, dialogTitle) =>
  invoke('export_ico', { inputPath, sizes: sizes ?? null, dialogTitle })

export const exportPdf = (inputPaths, dialogTitle) =>
  invoke('export_pdf', { inputPaths, dialogTitle })

export const openImageViewer = (path, playlist) =>
  invoke('open_image_viewer', { path, playlist })

const FORMAT_BY_EXTENSION = { png: 'png', webp: 'webp', tif: 'tiff', tiff: 'tiff' }

// The export format that keeps a file's own kind; JPEG for anything else.
export function exportFormatForPath(path) {
  const text = String(path ?? '')
  const dot = text.lastIndexOf('.')
  if (dot < 0) return 'jpeg'
  const extension = text.slice(dot + 1).toLowerCase()
  return Object.hasOwn(FORMAT_BY_EXTENSION, extension) ? FORMAT_BY_EXTENSION[extension] : 'jpeg'
}

// The code of an export failure: a command error's code, else the text itself.
export function exportErrorCode(error) {
  if (typeof error !== 'string') return 'VIEWER_EXPORT_FAILED'
  try {
    const parsed = JSON.parse(error)
    if (parsed !== null && typeof parsed === 'object' && typeof parsed.code === 'string') {
      return parsed.code
    }
  } catch {
    // not JSON: the text is the code
  }
  return error
}
