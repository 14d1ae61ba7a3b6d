// The service's backend as a process of its own, over http on loopback: the
// member's sign-in, token refresh, the group list and each group's photo list
// (newer than `updatedAfter`, up to `limit`), their pictures as addresses
// presigned for the object store. member-service.mjs starts it and hands it the
// account, the catalogue and the tokens over the IPC channel; it reports every
// request and every change of tokens back, and takes orders: let the access
// token expire after a number of list requests, hold a group's next photo list.
import http from 'node:http'
import { presign } from './sigv4.mjs'

let world = null
let expireAfter = null
let holdGroup = null
let held = null

function issue(tokens) {
  const next = tokens.issued + 1
  return { issued: next, access: [`access-${next}`], refresh: `refresh-${next}` }
}

function setTokens(tokens) {
  world.tokens = tokens
  process.send({ tokens })
}

// A list request's bearer: valid until the ordered number of list requests.
function authorised(request) {
  const bearer = (request.headers.authorization ?? '').replace(/^Bearer /, '')
  if (!world.tokens.access.includes(bearer)) return false
  if (expireAfter !== null) {
    if (expireAfter === 0) {
      setTokens({ ...world.tokens, access: [] })
      expireAfter = null
      return false
    }
    expireAfter -= 1
  }
  return true
}

const signed = (key) => presign(world.credentials, world.storeBase, world.bucket, key)

function groupItem(group) {
  return {
    groupId: group.id,
    groupName: group.name,
    emoji: group.emoji,
    coverUrl: signed(group.coverKey),
    memberCount: group.members,
    photoCount: world.catalogue.photos.filter((photo) => photo.groupId === group.id).length,
    isOwner: group.owner,
    isShared: true,
    lastActivityAt: group.lastActivityAt,
  }
}

function photoItem(photo) {
  return {
    photoId: photo.id,
    groupId: photo.groupId,
    uploaderId: photo.uploader,
    uploaderName: photo.uploaderName,
    caption: photo.caption,
    thumbnailRemoteUrl: signed(photo.thumbnailKey),
    originalRemoteUrl: signed(photo.originalKey),
    originalObjectKey: photo.originalKey,
    likedCount: photo.likes,
    uploadedAt: photo.uploadedAt,
  }
}

// A request's JSON body, or null when it is none.
function parsed(body) {
  try {
    const value = JSON.parse(body)
    return value !== null && typeof value === 'object' ? value : null
  } catch {
    return null
  }
}

function handle(request, body, reply) {
  const url = new URL(request.url, 'http://backend')
  const sent = request.method === 'POST' ? parsed(body) : null
  if (request.method === 'POST' && sent === null) return reply(400, { message: 'bad request' })
  if (request.method === 'POST' && url.pathname === '/api/auth/login') {
    if (sent.userId !== world.account.userId) return reply(404, { message: 'user not found' })
    if (sent.password !== world.account.password) return reply(401, { message: 'wrong password' })
    const tokens = issue(world.tokens)
    setTokens(tokens)
    return reply(200, {
      userId: world.account.userId,
      backendAccessToken: tokens.access[0],
      backendRefreshToken: tokens.refresh,
      tokenType: 'Bearer',
      expiresIn: 3600,
    })
  }
  if (request.method === 'POST' && url.pathname === '/api/auth/refresh') {
    if (sent.refreshToken !== world.tokens.refresh) return reply(401, { message: 'refresh token revoked' })
    const tokens = issue(world.tokens)
    setTokens(tokens)
    return reply(200, { backendAccessToken: tokens.access[0], backendRefreshToken: tokens.refresh })
  }
  if (request.method === 'POST' && url.pathname === '/api/desktop/install-report') return reply(200, {})
  if (request.method !== 'GET') return reply(404, {})
  if (url.pathname === '/api/desktop/groups') {
    if (!authorised(request)) return reply(401, { message: 'token expired' })
    return reply(200, { groups: world.catalogue.groups.map(groupItem) })
  }
  if (url.pathname === '/api/desktop/photos') {
    if (!authorised(request)) return reply(401, { message: 'token expired' })
    const groupId = url.searchParams.get('groupId')
    const after = url.searchParams.get('updatedAfter')
    const limit = Number(url.searchParams.get('limit') ?? 1000)
    // Inclusive, as backends are, so that photos of the cursor's second come again.
    const photos = world.catalogue.photos
      .filter((photo) => photo.groupId === groupId && (!after || photo.uploadedAt >= after))
      .sort((a, b) => a.uploadedAt.localeCompare(b.uploadedAt))
      .slice(0, limit)
      .map(photoItem)
    if (holdGroup === groupId) {
      holdGroup = null
      held = () => reply(200, { photos })
      process.send({ held: groupId })
      return
    }
    return reply(200, { photos })
  }
  reply(404, {})
}

const server = http.createServer((request, response) => {
  let body = ''
  request.on('data', (chunk) => (body += chunk))
  request.on('end', () => {
    const url = new URL(request.url, 'http://backend')
    process.send({
      request: {
        method: request.method,
        path: url.pathname,
        query: Object.fromEntries(url.searchParams),
        bearer: (request.headers.authorization ?? '').replace(/^Bearer /, ''),
      },
    })
    handle(request, body, (status, value) => {
      response.writeHead(status, { 'Content-Type': 'application/json' })
      response.end(JSON.stringify(value))
    })
  })
})

process.on('message', (order) => {
  if (order.init) {
    world = order.init
    server.listen(world.port ?? 0, '127.0.0.1', () => process.send({ port: server.address().port }))
  }
  if ('expireAfter' in order) expireAfter = order.expireAfter
  if ('hold' in order) holdGroup = order.hold
  if (order.release && held) {
    held()
    held = null
  }
  if (order.catalogue) world.catalogue = order.catalogue
})
process.on('disconnect', () => process.exit(0))
