// The service a member's program talks to, as two processes of its own on
// loopback: the backend (member-backend.mjs, http, the address a user sets in
// MYRTEL_BACKEND_URL) and the object store (member-store.mjs, https with a
// certificate made at test time). One account with two groups of 30 photos
// among JPEG, PNG and HEIC, some of them portrait, each photo one colour; one
// photo's objects are missing. The test steers the backend (token expiry, a
// held list, its death and return) and reads what both were asked.
import { execFileSync, fork } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { solidPng } from './screens.mjs'
import { makeLoopbackCertificate } from './update-server.mjs'

export const account = { userId: 'member-1', password: 'member-pass' }
const bucket = 'myrtel-e2e'
const region = 'test-1'
const credentials = { accessKey: 'E2EACCESSKEY', secretKey: 'e2e-secret-key', region }

export const groups = [
  { id: 'g-family', name: 'Family', emoji: '🏡', members: 4, owner: true, photos: 18 },
  { id: 'g-hiking', name: 'Hiking', emoji: '⛰️', members: 7, owner: false, photos: 12 },
]
const KINDS = ['jpg', 'png', 'heic']
// Its thumbnail and original are not in the store.
export const missingPhoto = 'g-hiking-07'

function hsv(h, s, v) {
  const f = (n) => {
    const k = (n + h / 60) % 6
    return Math.round(255 * (v - v * s * Math.max(0, Math.min(k, 4 - k, 1))))
  }
  return [f(5), f(3), f(1)]
}

function ppm(width, height, [r, g, b]) {
  const header = Buffer.from(`P6\n${width} ${height}\n255\n`, 'ascii')
  const pixels = Buffer.alloc(width * height * 3)
  for (let i = 0; i < width * height; i += 1) pixels.set([r, g, b], i * 3)
  return Buffer.concat([header, pixels])
}

// A picture of one colour as `file`, in the format its extension names.
function writePicture(file, width, height, colour) {
  mkdirSync(path.dirname(file), { recursive: true })
  if (file.endsWith('.png')) return writeFileSync(file, solidPng(width, height, colour))
  if (file.endsWith('.jpg')) {
    return writeFileSync(file, execFileSync('cjpeg', ['-quality', '92'], { input: ppm(width, height, colour) }))
  }
  const png = `${file}.png`
  writeFileSync(png, solidPng(width, height, colour))
  execFileSync('heif-enc', ['-q', '90', png, '-o', file], { stdio: 'ignore' })
}

// Photo `i` of `group`, the `n`th of the account (which sets its format, shape,
// colour and time), with its pictures written under `objects` unless missing.
function makePhoto(objects, group, i, n) {
  const id = `${group.id}-${String(i).padStart(2, '0')}`
  const kind = KINDS[n % KINDS.length]
  const portrait = n % 4 === 1
  const colour = hsv((n * 360) / 30, 0.75, 0.85)
  const photo = {
    id,
    groupId: group.id,
    kind,
    portrait,
    colour,
    uploader: `friend-${n % 3}`,
    uploaderName: ['Ada', 'Bo', 'Chae'][n % 3],
    caption: `Photo ${i} of ${group.name}`,
    likes: n % 5,
    uploadedAt: new Date(Date.UTC(2026, 0, 10, 8, n)).toISOString().replace('.000', ''),
    thumbnailKey: `groups/${group.id}/thumbnails/${id}.jpg`,
    originalKey: `groups/${group.id}/originals/${id}.${kind}`,
  }
  if (id !== missingPhoto) {
    const [width, height] = portrait ? [300, 400] : [400, 300]
    writePicture(path.join(objects, photo.thumbnailKey), width / 2.5, height / 2.5, colour)
    writePicture(path.join(objects, photo.originalKey), width, height, colour)
  }
  return photo
}

// The groups with their covers and the photos (newest last), written under `objects`.
function makeCatalogue(objects) {
  const photos = []
  for (const group of groups) {
    for (let i = 1; i <= group.photos; i += 1) photos.push(makePhoto(objects, group, i, photos.length))
  }
  const covers = groups.map((group, i) => {
    const coverKey = `groups/${group.id}/cover.png`
    const colour = hsv(200 + i * 90, 0.5, 0.7)
    writePicture(path.join(objects, coverKey), 240, 140, colour)
    const last = photos.filter((photo) => photo.groupId === group.id).at(-1)
    return { ...group, coverKey, coverColour: colour, lastActivityAt: last.uploadedAt }
  })
  return { groups: covers, photos }
}

function started(child, what) {
  return new Promise((resolve, reject) => {
    const onMessage = (message) => {
      if (message.port) {
        child.off('message', onMessage)
        resolve(message.port)
      }
    }
    child.on('message', onMessage)
    child.once('exit', () => reject(new Error(`${what} ended before it listened`)))
  })
}

// Both processes, with the catalogue made in `work`. Stop it with stop().
export async function startMemberService(work) {
  const objects = path.join(work, 'objects')
  const catalogue = makeCatalogue(objects)
  const tls = makeLoopbackCertificate(work)
  const storeRequests = []
  const store = fork(
    path.join(import.meta.dirname, 'member-store.mjs'),
    [JSON.stringify({ objects, bucket, credentials, certificate: tls.certificate, key: tls.tlsKey })],
    { stdio: ['ignore', 'inherit', 'inherit', 'ipc'] },
  )
  store.on('message', (message) => message.request && storeRequests.push(message.request))
  const storeBase = `https://127.0.0.1:${await started(store, 'the object store')}`

  const backendRequests = []
  let tokens = { issued: 0, access: [], refresh: null }
  let backendPort = null
  let backend = null
  const heldGroups = []
  const startBackend = async () => {
    backend = fork(path.join(import.meta.dirname, 'member-backend.mjs'), [], {
      stdio: ['ignore', 'inherit', 'inherit', 'ipc'],
    })
    backend.on('message', (message) => {
      if (message.request) backendRequests.push(message.request)
      if (message.tokens) tokens = message.tokens
      if (message.held) heldGroups.push(message.held)
    })
    const listening = started(backend, 'the backend')
    backend.send({
      init: { account, catalogue, tokens, storeBase, bucket, credentials, port: backendPort },
    })
    backendPort = await listening
  }
  await startBackend()

  const configFile = path.join(work, 'object-store.conf')
  writeFileSync(
    configFile,
    `# The end-to-end store\nWASABI_BUCKET=${bucket}\nWASABI_ENDPOINT=${storeBase}\nWASABI_REGION=${region}\n`,
  )
  const order = (message) => backend.send(message)
  return {
    catalogue,
    storeRequests,
    backendRequests,
    heldGroups,
    // What the program's environment needs to reach this service, as a user's
    // install names its backend; the store is its own only under --automation.
    env: {
      MYRTEL_BACKEND_URL: `http://127.0.0.1:${backendPort}`,
      TOVANEL_OBJECT_STORE_CONFIG: configFile,
      TOVANEL_OBJECT_STORE_CA_FILE: tls.certificate,
    },
    tokens: () => tokens,
    // The access token answers 401 after `count` more list requests.
    expireTokenAfter: (count) => order({ expireAfter: count }),
    // The next photo list of `groupId` is held until release() (or the backend's end).
    holdPhotos: (groupId) => order({ hold: groupId }),
    release: () => order({ release: true }),
    // `count` new photos in `groupId`, newer than every photo before them.
    addPhotos(groupId, count) {
      const group = groups.find((one) => one.id === groupId)
      const added = []
      for (let k = 0; k < count; k += 1) {
        const i = catalogue.photos.filter((photo) => photo.groupId === groupId).length + 1
        added.push(makePhoto(objects, group, i, catalogue.photos.length))
        catalogue.photos.push(added.at(-1))
      }
      order({ catalogue })
      return added
    },
    // Ends the backend at once: held and open connections break off.
    killBackend() {
      const gone = new Promise((resolve) => backend.once('exit', resolve))
      backend.kill('SIGKILL')
      return gone
    },
    restartBackend: startBackend,
    objects,
    stop() {
      backend?.kill()
      store.kill()
    },
  }
}
