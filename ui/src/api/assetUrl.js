// Page addresses of local files: the shell serves them over its local-file
// scheme. Plain module (no JSX): the end-to-end suite imports it in Node.
import { logIgnored } from './ignored.js'

export const LOCAL_ASSET_BASE = 'asset://localhost'

// The escapes encodeURIComponent writes for characters a path segment may hold
// literally (RFC 3986: sub-delimiters, ":" and "@"). A literal "%" is already
// "%25", so undoing these never reads into another escape.
const LITERAL_IN_SEGMENT = /%(24|26|2B|2C|3B|3D|3A|40)/g

function encodeSegment(segment) {
  return encodeURIComponent(segment).replace(LITERAL_IN_SEGMENT, (escape) =>
    decodeURIComponent(escape),
  )
}

// A path whose bytes are not UTF-8 comes from the native side as a file: URI
// whose escapes hold those bytes: "file:///home/u/caf%E9.jpg".
const PATH_URI_PREFIX = 'file://'
const PATH_URI = /^file:\/\/(\/(?:[A-Za-z0-9\-._~/]|%[0-9A-Fa-f]{2})*)$/

// The address of a local file, or null for an empty path or one that cannot be
// encoded (an unpaired surrogate, a malformed file: URI).
export function toAssetUrl(path) {
  if (typeof path !== 'string' || path === '') return null
  if (path.startsWith(PATH_URI_PREFIX)) {
    const uri = PATH_URI.exec(path)
    return uri ? `${LOCAL_ASSET_BASE}${uri[1]}` : null
  }
  let slashed = path.replaceAll('\\', '/')
  const drive = /^[A-Za-z]:\//.test(slashed)
  if (!drive && !slashed.startsWith('/')) slashed = `/${slashed}`
  let encoded
  try {
    encoded = slashed.split('/').map(encodeSegment).join('/')
  } catch (failure) {
    logIgnored(`an address for ${JSON.stringify(path)}`, failure)
    return null
  }
  return drive ? `${LOCAL_ASSET_BASE}/${encoded}` : `${LOCAL_ASSET_BASE}${encoded}`
}

// The rendered wallpapers live in the data tree's wallpaper folder; they are
// never shown as a photo's full-size file.
const WALLPAPER_FOLDER = '/com.tovanel.desktop/tovanel/wallpaper/'

export function isWallpaperCachePath(path) {
  if (typeof path !== 'string') return false
  return path.replaceAll('\\', '/').toLowerCase().includes(WALLPAPER_FOLDER)
}

// The address of a photo's full-size file, or null when there is none to show.
export function displaySource(path) {
  if (typeof path !== 'string' || path === '' || isWallpaperCachePath(path)) return null
  return toAssetUrl(path)
}

// A local path as the user reads it: a file: URI's bytes with every byte that
// is not UTF-8 shown as U+FFFD; any other path as it is.
export function displayPath(path) {
  const uri = typeof path === 'string' ? PATH_URI.exec(path) : null
  if (!uri) return path
  const bytes = []
  const text = uri[1]
  for (let i = 0; i < text.length; i += 1) {
    if (text[i] === '%') {
      bytes.push(Number.parseInt(text.slice(i + 1, i + 3), 16))
      i += 2
    } else {
      bytes.push(text.charCodeAt(i))
    }
  }
  return new TextDecoder().decode(new Uint8Array(bytes))
}
