// The service's object store as a process of its own: path-style GET
// /<bucket>/<key> over https on loopback, every request's presigned query
// checked (403 when it does not hold), the objects read from a folder (404
// when missing). Started by member-service.mjs with one JSON argument; it
// reports its port and then every request to its parent.
import { readFileSync } from 'node:fs'
import https from 'node:https'
import path from 'node:path'
import { signatureProblem } from './sigv4.mjs'

const { objects, bucket, credentials, certificate, key } = JSON.parse(process.argv[2])

const TYPES = { jpg: 'image/jpeg', png: 'image/png', heic: 'image/heic' }

const server = https.createServer(
  { cert: readFileSync(certificate), key: readFileSync(key) },
  (request, response) => {
    const url = new URL(request.url, 'https://store')
    const answer = (status, body = '', type = 'text/plain') => {
      process.send({ request: { path: url.pathname, status } })
      response.writeHead(status, { 'Content-Type': type })
      response.end(body)
    }
    let decoded
    try {
      decoded = decodeURIComponent(url.pathname)
    } catch {
      return answer(400)
    }
    if (request.method !== 'GET') return answer(405)
    const problem = signatureProblem(credentials, {
      path: decoded,
      query: url.searchParams,
      host: request.headers.host ?? '',
    })
    if (problem) return answer(403, `SignatureDoesNotMatch: ${problem}`)
    const prefix = `/${bucket}/`
    if (!decoded.startsWith(prefix) || decoded.includes('/../')) return answer(404)
    const objectKey = decoded.slice(prefix.length)
    let body
    try {
      body = readFileSync(path.join(objects, objectKey))
    } catch {
      return answer(404)
    }
    answer(200, body, TYPES[path.extname(objectKey).slice(1)] ?? 'application/octet-stream')
  },
)

server.listen(0, '127.0.0.1', () => process.send({ port: server.address().port }))
process.on('disconnect', () => process.exit(0))
